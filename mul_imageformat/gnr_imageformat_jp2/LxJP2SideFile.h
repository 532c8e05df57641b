// The side file of a JPEG 2000 writer ("<file>.endmeta"): its header names
// the one file it was written for, and what a reader may take from it is
// bounded and checked before anything of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The header: "QXENDMETA1 <inode> <birth seconds> <birth nanoseconds>\n",
// or, where the file system keeps no birth time, "QXENDMETA2 <inode>
// <hash of the file handle> <handle type>\n"; the numbers in fixed-width
// hexadecimal, so that a writer can put its file's identity in place once
// that file exists. Where the file system keeps neither, the header is
// "QXENDMETA1" with zeros, which names no file: an inode alone could name a
// later file at the same inode, so such a side file is never taken.
constexpr size_t kJp2SideFileHeaderSize = 54;

// The header for the file open at fd; for fd < 0 (no file yet), or a file
// whose identity its file system does not keep, one that names no file.
std::string LX_Jp2SideFileHeader(int fd);

// Whether the header at the start of bytes names the file open at fd: never
// for a header of zeros, nor for a file that cannot be told from a later
// one (an earlier writer's header without a birth time among them).
bool LX_Jp2SideFileBelongs(const uint8_t* bytes, size_t size, int fd);

// The most a writer of a file holding `codestreams` complete codestreams
// can have written into its side file: the header, the document's texts
// (attributes, experiment, events, text information, report objects,
// custom data) and one frame's texts per codestream and for the frame at
// work.
constexpr uint64_t kJp2SideFileDocumentBytes = uint64_t(64) << 20;
constexpr uint64_t kJp2SideFileFrameBytes = uint64_t(4) << 20;
uint64_t LX_Jp2SideFileBound(uint32_t codestreams);

// Whether text is valid UTF-8 and one well-formed XML document (comments,
// processing instructions and one root element, elements nested at most
// 256 deep), the form every own text is written in.
bool LX_Jp2TextWellFormed(const uint8_t* text, size_t size);

// Whether a side file's text reads whole: well-formed as above, or a
// frame's custom data text ("<name index>variant</name>", the one own form
// that is no XML document) in valid UTF-8 around a well-formed variant.
bool LX_Jp2SideTextReadable(const uint8_t* text, size_t size);

// A writer holds its side file with an exclusive flock from its making
// until Close or Abort removes it: a reader or another
// writer that finds the file held leaves it alone, and one that finds it
// unheld knows its writer is gone (the kernel drops the flock with the
// process). A repair never takes that flock, so a reader can always tell a
// writer at work from another reader repairing the file.
//
// The side file of path made, held and begun with header, or -1 with errno
// when it cannot be made or held, or a file is there already (EEXIST). It
// is made apart and held before it takes its name, so no one meets it
// there unheld.
int LX_Jp2MakeHeldSideFile(const std::string& path, const std::string& header);
// Whether a writer at work holds the side file open as fd.
bool LX_Jp2SideFileHeld(int fd);
// Whether a writer at work holds the side file at path (false when there is
// none or it cannot be opened).
bool LX_Jp2SideFileHeldAt(const std::string& path);
// Removes the side file at path unless a writer at work holds it (false
// then); one that a writer makes meanwhile stays.
bool LX_Jp2RemoveUnheldSideFile(const std::string& path);
