// The chunk file under every QX2 document: named chunks, each at a multiple
// of 4096 bytes, and a chunk map at the end that finds them by name.
//
// Chunk: u32 magic 0x0ABECEDA, u32 name length N, u64 data length D (high
// half 0), N name bytes ending in '!', D data bytes, zeros to the next 4096.
// The first chunk is the signature ("QX2 FILE SIGNATURE CHUNK NAME01!", 64
// bytes of version text); the last one of a finished file is the map
// ("QX2 FILEMAP SIGNATURE NAME 0001!"): each name with its '!' in unsigned
// byte order, its chunk's offset and length (u64 each), then the end record
// "QX2 CHUNK MAP SIGNATURE 0000001!" + u64 map offset, zeros, and the same
// 40-byte end record as the last bytes of the file.
//
// Names: every operation that takes a name adds the '!' when it is missing.
// A name has at most 511 bytes with its '!' and no other '!'.
//
// Status codes: 0; -3 no memory; -4 bad argument (a name too long or reserved, a null
// chunker); -8 (callbacks) ends a series; -9 failure (bad or short chunk,
// failed write, a file another writer holds); -13 a name not in the map, or
// (Open) a file whose map cannot be read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gnr_system/LxByteArray.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileMemoWrapper.h"

// Rescan callback: header is the chunk's 16 header bytes (null for the
// "##ADD_NEW_CHUNKS##%i" series). During the walk its result is ignored;
// in the series 0 asks for a chunk with the name and data left in the
// arguments, -8 ends the series and anything else skips that number.
typedef int (*LX_PFN_CHUNK_RESCAN)(const uint8_t* header, CLxStringA& name, CLxByteArray& data,
                                   void* context);

class CLxFileChunker
{
  public:
    CLxFileChunker();
    // A reader on the same open file or block (a writer hands it out to read
    // back what it wrote): shares the descriptor, copies the map and the
    // flags but never writes. Its Finalize or destruction never closes the
    // file under the other.
    CLxFileChunker(const CLxFileChunker& other);
    CLxFileChunker& operator=(const CLxFileChunker&) = delete;
    // Releases the file without writing the map.
    ~CLxFileChunker();

    // read: version receives the file's version text; 0, -13 when the map
    // cannot be read (the file stays open; see CreateMissingChunkMap), -9
    // when the file is not a chunk file or a read of it fails (a read error
    // says nothing of the map: the file is left alone). Writing (read false): a new file
    // gets version in its signature chunk; appending to a chunk file
    // (append) keeps its chunks and version, which version receives; a file
    // without a readable map is rescanned first and new chunks follow its
    // last complete chunk. -9 when the file is held by another writer or is
    // not empty and not a chunk file. -3 when a block is refused on the
    // way (the map or a chunk read for it): nothing is repaired, the file
    // is left as it is and closed.
    int Open(const char16_t* fileName, bool read, bool append, CLxStringA& version);
    // The same over a caller's block, which stays alive while in use. A new
    // block for writing is emptied first. Appending is not supported: -4
    // with the block untouched.
    int OpenMemory(CLxByteArray* block, bool read, bool append, CLxStringA& version);

    // One chunk at the end of the file, entered in the map (replacing an
    // entry of the same name). -4 for a bad or reserved name, -3 without
    // memory (nothing written), -9 when the write fails (the map and earlier
    // chunks stay as they were).
    int WriteChunk(const char* name, const void* data, uint32_t size);
    int WriteChunk2(const char* name, const void* data1, uint32_t size1, const void* data2,
                    uint32_t size2);
    int WriteChunkBytes(const char* name, const CLxByteArray& data);
    // The last chunk written taken back: its entry goes, or the one it
    // replaced returns (its bytes stay, unreachable, as a replaced chunk's).
    // A call that wrote two chunks and failed on the second takes the first
    // back.
    void TakeBackLastChunk();

    // -13 for a name not in the map; -9 when the chunk there cannot be read
    // or carries another name; -3 without memory for the data.
    int GetChunk(const char* name, CLxByteArray& data);
    // after empty or null: the first name; else the name after it. -13 when
    // after is not in the map or is the last, or the map is empty; -3
    // without memory for the copy, out as it was (a walk of the names ends
    // only on -13).
    int GetNextChunkName(CLxStringA& out, const char* after);

    // Replaces this map by the other's; -4 for null, -3 without memory for
    // the copy (this map as it was).
    int CopyMapFrom(const CLxFileChunker* other);
    // Makes the file at least size bytes long (zeros); the position stays.
    // 0; -4 a size past 2^63 - 1; -9 a chunker that reads, is finalized or
    // has no file, or a failed size change.
    int EnsureFileSize(uint64_t size);
    // Reserves disk space for size bytes of file without making it longer,
    // so a writer that dies leaves no zero tail. 0; -4 a size past 2^63 - 1;
    // -9 as EnsureFileSize, or the system refused the space.
    int ReserveSpace(uint64_t size);
    // Once: unless opened for reading, flushes the chunks, then writes the
    // map, cuts the file after it and flushes the file (and the folder of a
    // file it created) to the disk; releases the lock and the file. -9 when the map write, a flush
    // or the close fails. A file opened for adding whose map cannot be
    // written, or withdrawn (withdraw true: no map is written), goes back to
    // the length it had when opened: the document stays as it was (-9 when
    // that fails too).
    // A new file (not opened for adding) whose Finalize failed stays open
    // and locked, for the caller to set it aside before CloseFile; one
    // whose map was refused its block (-3) wrote nothing and is not
    // finalized: a later Finalize tries again.
    // Readers made from a writer keep the file open, never its locks.
    int Finalize(bool withdraw = false);
    // Lets go of the file and, a writer's, of its locks.
    void CloseFile();
    // Opened for adding to a file that was not empty.
    bool IsAdding() const { return m_qwOpenedSize > 0; }

    // Rebuilds the map by walking the chunks from the start; the last
    // complete chunk of a name wins. Then asks the callback (may be null)
    // for the "##ADD_NEW_CHUNKS##%i" series. A file that holds a complete
    // map chunk (an addition that stopped after it) is the document that map
    // names: the chunks behind it are cut away (written, in place) and none
    // are added. The added chunks reach the disk before the map that names
    // them. A file with a write permission
    // bit that no other writer holds is repaired in place (the map written
    // after the last complete chunk); otherwise not one byte changes and
    // the map and the added chunks are held in memory, served by GetChunk
    // and GetNextChunkName as if written. 0; -9 no open file, finalized, a
    // failed read or write; -4 a bad name from the callback; -3 a refused
    // block (no map rebuilt).
    int CreateMissingChunkMap(LX_PFN_CHUNK_RESCAN callback, void* context);

    bool IsMapUnreadable() const { return m_bMapUnreadable; }
    uint32_t GetChunkCount() const { return uint32_t(m_map.size()); }
    // The system call of the last write that failed ("lseek", "write",
    // "ftruncate", "fsync", "close"; null: none) and its errno (0 when it set none).
    const char* LastFailedCall() const { return m_failedCall; }
    // The file or memory block under the chunks.
    const CLxFileMemoWrapper& File() const { return m_file; }
    int LastFailedErrno() const { return m_failedErrno; }

  private:
    struct SLxChunkEntry {
        uint64_t qwOffset;
        uint64_t qwLength;
        bool bHeld; // its data lives in m_held, not in the file
    };
    // Found by a name in place: std::less<> takes a view of it.
    typedef std::map<std::string, SLxChunkEntry, std::less<>> ChunkMap;

    int OpenCommon(bool read, bool append, CLxStringA& version);
    int WriteSignature(const CLxStringA& version);
    int ReadSignature(CLxStringA& version);
    int ReadMap();
    // The entries of a map chunk's data into *out (names the chunks before
    // size); with complete, also both end records naming mapOffset.
    int ParseMap(const CLxByteArray& data, uint64_t mapOffset, uint64_t size, bool complete,
                 ChunkMap* out);
    int WriteMap();
    int AssembleAndWrite(const std::string& name, const void* data1, uint32_t size1,
                         const void* data2, uint32_t size2);
    int ReadChunk(uint64_t offset, uint64_t fileSize, uint64_t* foundAt, uint8_t* header,
                  std::string* name, CLxByteArray* data);
    int FindMagic(uint64_t from, uint64_t fileSize, uint64_t* found);
    int SeekTo(uint64_t position) { return m_file.SeekFile(int64_t(position), 0); }
    // Rebuilds the map from the chunks; *fromMap when the walk met a
    // complete map chunk, whose entries are then the map. -3, nothing
    // rebuilt, when a block is refused.
    int Walk(LX_PFN_CHUNK_RESCAN callback, void* context, uint64_t* end, bool* fromMap);
    int WalkChunks(LX_PFN_CHUNK_RESCAN callback, void* context, uint64_t* end, bool* fromMap);
    // A complete map chunk at `at` into *committed: 0; -9 not a complete
    // map; -3 its read was refused a block.
    int NoteMap(uint64_t at, uint64_t size, const CLxByteArray* read, ChunkMap* committed);
    // m_file.Read, remembering a failure in m_bReadFailed.
    int ReadFile(void* buffer, uint32_t count, uint32_t* got);
    int AddNewChunks(LX_PFN_CHUNK_RESCAN callback, void* context, bool held);
    int AddChunkSeries(LX_PFN_CHUNK_RESCAN callback, void* context, bool held);
    // Cuts a file open for writing at end, the end of its last complete map.
    int CutAfterMap(uint64_t end);
    int WriteFailed(const char* call);

    CLxFileMemoWrapper m_file;
    ChunkMap m_map;
    // The last chunk written, for TakeBackLastChunk: its name (found again
    // by it: reads may replace the map), whether the write added its entry,
    // and the entry it replaced.
    struct SLastChunk {
        bool bKnown = false;
        bool bAdded = false;
        uint32_t uiNameLength = 0;
        char name[512];
        SLxChunkEntry replaced{};
    } m_last;
    bool m_bFinalized;
    CLxByteArray m_block;
    bool m_bMapUnreadable;
    bool m_bRead;
    // A read of the file failed since the flag was last cleared: what was
    // read may be wrong, and nothing is written from it.
    bool m_bReadFailed;
    std::map<std::string, CLxByteArray, std::less<>> m_held;
    // Where the next chunk goes; reads move the file position, not this.
    uint64_t m_qwAppend;
    // Read buffer of the resynchronisation; its reads land at m_pScanBytes,
    // at the page offset of the file bytes they hold.
    std::unique_ptr<uint8_t[]> m_scan;
    uint32_t m_uiScanSize;
    uint8_t* m_pScanBytes = nullptr;
    bool m_bScanCache;   // m_pScanBytes holds m_uiScanGot file bytes from m_qwScanAt
    uint64_t m_qwScanAt; // (only while a walk runs)
    uint32_t m_uiScanGot;
    const char* m_failedCall = nullptr;
    int m_failedErrno = 0;
    uint64_t m_qwOpenedSize = 0; // of a file opened for adding
};
