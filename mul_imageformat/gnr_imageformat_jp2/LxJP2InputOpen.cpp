// Opening a JPEG 2000 document: codestreams, box map or box walk, side
// file, custom binary data, and the repair of a file a writer left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2BoxWalk.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2UnknownData.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// "Invalid file" and why, for the record of the refused open.
[[noreturn]] void Invalid(const char* why)
{
    std::string text = "Invalid file";
    if (why && *why)
        text = text + ": " + why;
    throw CLxJP2ErrorException(text.c_str(), -9);
}

// Why a path did not open as a file to read.
std::string FileOpenFailure(const char16_t* path)
{
    const std::string why = LX_WhyNotDocumentFile(path);
    return why.empty() ? "the file cannot be opened for reading" : why;
}

// A folder opens like a file but reads nothing.
void RefuseFolder(LX_HFILE file)
{
    struct stat st;
    if (fstat(LX_FdOf(file), &st) == 0 && S_ISDIR(st.st_mode))
        Invalid("it is a folder");
}

// The image header box describes the codestream: a file whose two
// descriptions differ is damaged, and neither can be trusted to size what
// the caller allocates.
void CheckHeaderAgrees(jp2_file_source& source, const SLxJ2KHeader& h)
{
    const jp2_dimensions* d = source.access_dimensions();
    if (!d)
        return;
    char text[200];
    if (d->get_width() != h.Width() || d->get_height() != h.Height()) {
        snprintf(text, sizeof text,
                 "its image header box (ihdr) says %u x %u pixels, its codestream %u x %u",
                 d->get_width(), d->get_height(), h.Width(), h.Height());
        Invalid(text);
    }
    if (d->get_num_components() != h.components.size()) {
        snprintf(text, sizeof text,
                 "its image header box (ihdr) says %u components, its codestream %zu",
                 d->get_num_components(), h.components.size());
        Invalid(text);
    }
    for (uint32_t c = 0; c < h.components.size(); ++c)
        if (d->get_bit_depth(c) != h.components[c].iPrecision ||
            d->get_signed(c) != h.components[c].bSigned) {
            snprintf(text, sizeof text,
                     "component %u has %d %s bits in its image header box (ihdr or bpcc), %d %s "
                     "bits in its codestream",
                     c, d->get_bit_depth(c), d->get_signed(c) ? "signed" : "unsigned",
                     h.components[c].iPrecision, h.components[c].bSigned ? "signed" : "unsigned");
            Invalid(text);
        }
}

// Exclusive advisory lock held on the reader's file while the reader
// repairs it; a writer at work holds one too. It is held only when the path still names the file
// the reader opened: a document renamed over the path since is not the
// reader's to change.
class FileLock
{
  public:
    // A path lock that holds the file's flock already (held) is not
    // asked for a second one, which would conflict with it.
    FileLock(const CLxStringW& path, LX_HFILE readerFile, const CLxPathLock* held = nullptr)
    {
        if (LX_OpenFile(path.GetString(), LX_FILE_READ | LX_FILE_WRITE,
                        LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE, LX_INVALID_HFILE, &m_file) != 0) {
            m_file = LX_INVALID_HFILE;
            m_openError = errno;
            return;
        }
        const int fd = LX_FdOf(m_file);
        if (!LX_SameOpenFile(fd, LX_FdOf(readerFile)) ||
            (!(m_covered = held && held->Covers(fd)) && ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
            LX_CloseFile(m_file);
            m_file = LX_INVALID_HFILE;
        }
    }
    ~FileLock()
    {
        if (m_file != LX_INVALID_HFILE) {
            if (!m_covered)
                ::flock(LX_FdOf(m_file), LOCK_UN);
            LX_CloseFile(m_file);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_file != LX_INVALID_HFILE; }
    // Why the file did not open, 0 when it did (it may still not be held).
    int OpenError() const { return m_openError; }

  private:
    LX_HFILE m_file = LX_INVALID_HFILE;
    int m_openError = 0;
    bool m_covered = false; // the path lock holds the flock
};

// Gives the repaired copy what the file it replaces has beside its bytes:
// permissions, group, extended attributes (ACLs among them). False with why
// when one of them cannot be kept.
bool CarryAttributes(int from, int to, const struct stat& st, std::string& why)
{
    auto failed = [&](const char* call) {
        why = std::string(call) + " failed: " + LX_ErrnoText(errno);
        return false;
    };
    if (fchown(to, uid_t(-1), st.st_gid) != 0)
        return failed("fchown");
    if (fchmod(to, st.st_mode & 07777) != 0)
        return failed("fchmod");
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? true : failed("flistxattr");
    std::vector<char> names(size_t(size) + 1, 0);
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0)
        return failed("flistxattr");
    for (size_t at = 0; at < size_t(listed);) {
        const char* name = names.data() + at;
        at += strlen(name) + 1;
        if (LX_IsCopyMark(name))
            continue; // the copy's own, never passed on
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return failed("fgetxattr");
        std::vector<char> value(size_t(length) + 1);
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0)
            return failed("fgetxattr");
        if (fsetxattr(to, name, value.data(), size_t(got), 0) != 0)
            return failed((std::string("fsetxattr of ") + name).c_str());
    }
    return true;
}

} // namespace

CLxStringW LX_Jp2SidePath(const CLxStringW& path)
{
    const std::string side = LX_PathBeside(LX_SystemPath(path.GetString()), "", ".endmeta");
    return CLxStringW(LX_WidePath(side).c_str());
}

CLxJP2InputFile::CLxJP2InputFile(ILxImageFormat* format, const char16_t* path)
    : m_format(format), m_path(path ? path : u"")
{
    if (m_format)
        m_format->GetClass()->AddRef();
    try {
        OpenPath();
    } catch (...) {
        DropOpened();
        if (m_map)
            LX_FreeJp2PositionsInfo(m_map);
        m_map = nullptr;
        if (m_format)
            m_format->GetClass()->Release();
        throw;
    }
}

CLxJP2InputFile::CLxJP2InputFile(ILxImageFormat* format, CLxByteArray* bytes)
    : m_format(format), m_bytes(bytes)
{
    if (m_format)
        m_format->GetClass()->AddRef();
    try {
        OpenBytes();
    } catch (...) {
        // No destructor runs: a decoder kept under this address would be
        // found by the next reader made there.
        DropOpened();
        if (m_format)
            m_format->GetClass()->Release();
        throw;
    }
}

CLxJP2InputFile::~CLxJP2InputFile()
{
    DropOpened();
    if (m_map)
        LX_FreeJp2PositionsInfo(m_map);
    if (m_unknown)
        m_unknown->Release();
    if (m_format)
        m_format->GetClass()->Release();
}

void CLxJP2InputFile::ReadCodestreamFacts(jp2_file_source& source, jp2_decoder& decoder)
{
    decoder.Open(source, 1);
    const SLxJ2KHeader& h = decoder.Header();
    CheckHeaderAgrees(source, h);
    if (const jp2_colour* colour = source.access_colour())
        if (const char* skipped = colour->get_skipped_profile())
            LX_TRACE(u"JPEG 2000 document %s: %hs; its samples are read without the profile.",
                     m_path.GetString() ? m_path.GetString() : u"in memory", skipped);
    RegionDecompressor channels;
    channels.SetChannelMapping(&source, h);
    int depth = 0;
    for (uint32_t c = 0; c < channels.GetChannelCount(); ++c)
        depth = std::max(depth, channels.GetChannelDepth(c));
    if (depth < 1)
        Invalid("a channel has no bits");
    if (channels.GetChannelCount() > 64)
        Invalid("it has more than 64 channels");
    // Frames hold at most 16 bits a sample: deeper ones would lose bits.
    if (depth > 16)
        throw CLxJP2ErrorException("Samples of more than 16 bits are not read.", -9);
    m_codestreamComponents = channels.GetChannelCount();
    m_codestreamDepth = uint32_t(depth);
    m_colourFrame = m_codestreamComponents == 3 && channels.GetColourCount() == 3;
    m_gridX0 = h.uiX0;
    m_gridY0 = h.uiY0;
    m_attributes.uiWidth = h.Width();
    m_attributes.uiHeight = h.Height();
    m_attributes.uiComp = m_codestreamComponents;
    m_attributes.uiVirtualComponents = m_codestreamComponents;
    m_attributes.uiBpcInMemory = depth <= 8 ? 8 : 16;
    m_attributes.uiBpcSignificant = uint8_t(depth <= 8 ? 8 : std::min(depth, 255));
    const uint64_t tx1 = std::min<uint64_t>(uint64_t(h.uiTileX0) + h.uiTileWidth, h.uiX1);
    const uint64_t ty1 = std::min<uint64_t>(uint64_t(h.uiTileY0) + h.uiTileHeight, h.uiY1);
    m_attributes.uiTileWidth = uint32_t(tx1 - std::max(h.uiTileX0, h.uiX0));
    m_attributes.uiTileHeight = uint32_t(ty1 - std::max(h.uiTileY0, h.uiY0));
    m_attributes.eCompression = LX_COMPRESSION_NONE;
    m_minLevels = h.MaxReduce();
    if (jp2_resolution_info* res = source.access_resolution()) {
        const double calibration = res->get_resolution(false);
        if (calibration != 0.0) {
            if (calibration < 0.0)
                LX_DIAG_ASSERT_TEXT(u"m_dCalibration < 0.0", u"Negative capture resolution.");
            m_headerCalibration.dCalibration = calibration;
            const double aspect = res->get_aspect_ratio(false);
            m_headerCalibration.dAspect = aspect > 0.0 ? aspect : 1.0;
            m_headerCalibration.bValid = calibration > 0.0;
            m_calibrationFromHeader = true;
        }
    }
}

void CLxJP2InputFile::KeepOpened(std::unique_ptr<SLxJP2OpenedCodestream> opened)
{
    // Only a decoder without threads of its own: a reader that is kept
    // idle holds no thread pool, and a process forked from this one may
    // use it. The library keeps about 10 KB for each tile until then.
    constexpr uint64_t kMostTiles = 4096;
    const SLxJ2KHeader& h = opened->decoder.Header();
    const uint64_t samples =
        uint64_t(m_attributes.uiWidth) * m_attributes.uiHeight * m_codestreamComponents;
    const uint64_t tiles = uint64_t(h.uiTilesAcross) * h.uiTilesDown;
    if (m_repairedInPlace || std::getenv("OPJ_NUM_THREADS") || LX_J2KDecodeThreads(samples) != 1 ||
        tiles > kMostTiles)
        return;
    opened->length = opened->source.codestream_length();
    StoreOpened(std::move(opened), OpenedDecoderBytes(tiles, uint32_t(h.components.size())));
}

void CLxJP2InputFile::OpenPath()
{
    // The one open of the path: all later reading goes through this file.
    // The file and its side file are met as one: a repair renames the
    // repaired file over the path before it removes the side file, so a
    // side file gone while the path names another file than the one opened
    // means the file was repaired meanwhile, and the repaired one is opened.
    constexpr int kReopens = 64;
    bool sideAbsent = false;
    int sideFd = -1;
    for (int reopen = 0;; ++reopen) {
        if (!m_file.open(m_path.GetString()))
            Invalid(FileOpenFailure(m_path.GetString()).c_str());
        RefuseFolder(m_file.get());
        sideFd = OpenSideFile(sideAbsent);
        if (!sideAbsent || reopen == kReopens || PathNamesOpenFile())
            break;
    }
    struct SideFdClose {
        int fd;
        ~SideFdClose()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } sideFdClose{sideFd};
    jp2_read_error readError;
    if (LX_ReadJp2BoxMapFrom(m_file.get(), nullptr, &m_map, &readError) != 0 && m_map) {
        LX_FreeJp2PositionsInfo(m_map);
        m_map = nullptr;
    }
    bool lastIncomplete = false;
    auto opened = std::make_unique<SLxJP2OpenedCodestream>();
    jp2_file_source& source = opened->source;
    if (m_map) {
        m_codestreamCount = LX_Jp2MapCodestreamCount(m_map);
        if (m_codestreamCount == 0)
            Invalid("its box map names no codestream box (jp2c)");
        if (!source.open_file(m_file.get(), 0, m_map, false))
            Invalid(source.failure());
    } else {
        if (!source.open_file(m_file.get(), 0))
            Invalid(source.failure());
        m_codestreamCount = CountCodestreamsByWalking(lastIncomplete, readError);
        if (m_codestreamCount == 0)
            Invalid(lastIncomplete ? "its codestream lacks its end marker (EOC): the file is cut"
                                   : "it has no codestream box (jp2c)");
    }
    ReadCodestreamFacts(source, opened->decoder);
    readError.take(source.read_error());

    // A refused block that a part of the opening swallowed would leave
    // records out of what a repair writes: none is written then.
    const uint64_t refused = m_refusedAtStart;
    // The side file's records first: they replace the document's own,
    // which keep what the side file does not set (the first text of a
    // record counts).
    const uint64_t refusedBeforeSide = lxmem::RefusedBlocks();
    const bool sideFile = ReadSideFile(sideFd, readError);
    // A side file not looked at for want of a block may be there: the open
    // fails rather than show the file without it.
    if (!sideFile && lxmem::RefusedBlocks() != refusedBeforeSide) {
        LX_TRACE(u"%s not opened: not enough memory to look for its side file (.endmeta).",
                 m_path.GetString());
        throw std::bad_alloc();
    }
    if (!m_map)
        ReadAllXmlBoxes(readError);
    // The document's attributes, where it has them, over the side file's:
    // a writer that wrote no frame did not change the codestreams (its
    // Close keeps them too).
    if (m_map) {
        const int artt = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, jp2_own_artt, 0);
        if (artt >= 0)
            ReadXmlBoxAt(artt, &readError);
    }
    ReadUuidBoxes(readError);
    FinishFrameCount();
    m_opening = false;
    m_boxesRead = 0;
    if (readError.failed()) {
        // A read error is no sign of a writer that stopped: what was read
        // may be wrong, so nothing is repaired from it.
        LX_TRACE(
            u"Opening %s failed: a read of the file failed (%hs: %hs); the file is left as it is.",
            m_path.GetString(), readError.call, LX_ErrnoText(readError.error));
        Invalid("a read of the file failed");
    }
    RepairOrRecord(sideFile, refused);
    // A repair not made for want of a block leaves both files as they were;
    // what this open took may lack records.
    if (sideFile && !m_repairedInPlace && lxmem::RefusedBlocks() != refused) {
        LX_TRACE(u"%s not repaired: not enough memory to take its side file (.endmeta) in; the "
                 u"file and its side file are left as they were.",
                 m_path.GetString());
        throw std::bad_alloc();
    }
    KeepOpened(std::move(opened));
}

void CLxJP2InputFile::OpenBytes()
{
    if (!m_bytes)
        Invalid("no bytes");
    auto opened = std::make_unique<SLxJP2OpenedCodestream>();
    jp2_file_source& source = opened->source;
    if (!source.open(m_bytes, 0))
        Invalid(source.failure());
    ReadCodestreamFacts(source, opened->decoder);
    jp2_file_source next;
    m_codestreamCount = 1;
    while (m_codestreamCount < 0x7FFFFFFF && next.open(m_bytes, int(m_codestreamCount)))
        ++m_codestreamCount;
    next.close();
    CLxJP2XMLStream xml;
    if (xml.OpenRead(m_bytes, nullptr, 0)) {
        CLxJP2BoxWalk walk(xml);
        do {
            std::vector<uint8_t> text;
            if (xml.ReadRest(text))
                ReadRecord(text.data(), text.size());
        } while (walk.Next());
    }
    FinishFrameCount();
    m_opening = false;
    m_boxesRead = 0;
    KeepOpened(std::move(opened));
}

// The run of "jp2c" boxes from the first one; a last codestream without its
// end marker is not counted (a writer stopped inside it), and says so.
uint32_t CLxJP2InputFile::CountCodestreamsByWalking(bool& lastIncomplete, jp2_read_error& readError)
{
    const SLxJP2CodestreamRun run = LX_CountJp2CodestreamRun(m_file.get(), &readError);
    lastIncomplete = run.lastIncomplete;
    // The decoding of that codestream takes what the walk learned.
    if (run.count > 0 && !lastIncomplete)
        m_walks.emplace(run.count - 1, run.lastWalk);
    if (lastIncomplete && run.count > 0)
        LX_TRACE(u"JPEG 2000 document %s: its last codestream (number %u) lacks its end "
                 u"marker (EOC): the file is cut there, and that codestream is left out.",
                 m_path.GetString(), run.count + 1);
    return run.count;
}

void CLxJP2InputFile::ReadAllXmlBoxes(jp2_read_error& readError)
{
    CLxJP2XMLStream xml;
    if (!xml.OpenReadFile(m_file.get(), nullptr, 0)) {
        readError.take(xml.ReadError());
        return;
    }
    CLxJP2BoxWalk walk(xml);
    do {
        std::vector<uint8_t> text;
        if (!xml.ReadRest(text))
            continue;
        m_ownBoxesFound = m_ownBoxesFound || LX_Jp2RecogniseText(text.data(), text.size()).uiCode;
        ReadRecord(text.data(), text.size());
        // No map names the custom data variants: their texts tell them.
        KeepCustomVarText(0, text.data(), text.size());
    } while (walk.Next());
    readError.take(xml.ReadError());
}

namespace
{

// Whether a record text that holds a variant parses as one: a later text
// that does not is left out, and the one set before it counts. Throws
// std::bad_alloc when the parse was refused a block.
bool VariantReadsWhole(const uint8_t* text, size_t size)
{
    const SLxJP2OwnText t = LX_Jp2RecogniseText(text, size);
    switch (t.uiCode) {
    case jp2_own_vimd:
    case jp2_own_vcal:
    case jp2_own_aim1:
    case jp2_own_aimd:
    case jp2_own_ieve:
        break;
    default:
        return true;
    }
    CLxVariant v;
    const int parsed = CLxXMLAPI::VariantFromXML_UTF8(
        v, reinterpret_cast<const char*>(text) + t.uiInner, t.uiInnerSize);
    if (parsed == -3)
        throw std::bad_alloc();
    return parsed == 0;
}

} // namespace

bool CLxJP2InputFile::PathNamesOpenFile() const
{
    struct stat named, mine;
    if (::stat(LX_SystemPath(m_path.GetString()).c_str(), &named) != 0 ||
        ::fstat(LX_FdOf(m_file.get()), &mine) != 0)
        return true; // nothing else to open
    return named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

int CLxJP2InputFile::OpenSideFile(bool& absent)
{
    absent = false;
    const std::string sidePath = LX_SystemPath(LX_Jp2SidePath(m_path).GetString());
    // Only a regular file of that name is a writer's side file: anything
    // else (a folder, a FIFO, a device or a link) is never opened.
    struct stat named;
    if (::lstat(sidePath.c_str(), &named) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            m_sideFileUnread = true;
            LX_TRACE(u"%s: its side file (.endmeta) cannot be looked at: %hs; the document is read "
                     u"without it and left as it is.",
                     m_path.GetString(), LX_ErrnoText(errno));
        } else {
            absent = true;
        }
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        LX_TRACE(u"%s: the file %hs beside it is left aside: %hs; the document is read without it.",
                 m_path.GetString(), sidePath.c_str(), "it is not a regular file");
        return -1;
    }
    const int fd = LX_OpenFd(sidePath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // Removed since: as if it had not been there.
        if (errno == ENOENT) {
            absent = true;
            return -1;
        }
        // A side file that is there but does not open may hold newer
        // records than the file: the file is read without them and not
        // repaired from what it holds.
        m_sideFileUnread = true;
        LX_TRACE(u"%s: its side file (.endmeta) does not open: %hs; the document is read "
                 u"without it and left as it is.",
                 m_path.GetString(), LX_ErrnoText(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != named.st_ino) {
        ::close(fd);
        LX_TRACE(u"%s: the file %hs beside it is left aside: %hs; the document is read without it.",
                 m_path.GetString(), sidePath.c_str(), "it is not a regular file");
        return -1;
    }
    return fd;
}

bool CLxJP2InputFile::ReadSideFile(int fd, jp2_read_error& readError)
{
    if (fd < 0)
        return false;
    const std::string sidePath = LX_SystemPath(LX_Jp2SidePath(m_path).GetString());
    auto leftAside = [&](const char* why) {
        LX_TRACE(u"%s: the file %hs beside it is left aside: %hs; the document is read without it.",
                 m_path.GetString(), sidePath.c_str(), why);
        return false;
    };
    // A writer at work holds its side file: its texts are not the
    // document's until its Close puts them in, and the file is left as it
    // is meanwhile.
    if (LX_Jp2SideFileHeld(fd)) {
        m_sideFileUnread = true;
        return false;
    }
    struct stat st;
    uint8_t header[kJp2SideFileHeaderSize];
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool headed = regular && uint64_t(st.st_size) >= kJp2SideFileHeaderSize &&
                        ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    // The side file is the killed writer's of this very file only: the
    // header names the file it was written for.
    if (!headed || !LX_Jp2SideFileBelongs(header, sizeof header, LX_FdOf(m_file.get()))) {
        return leftAside(!regular  ? "it is not a regular file"
                         : !headed ? "it is too short for a side file"
                                   : "it was not written for this file");
    }
    const uint64_t bound = LX_Jp2SideFileBound(m_codestreamCount);
    if (uint64_t(st.st_size) > bound) {
        m_sideFileUnread = true;
        LX_TRACE(
            u"%s: its side file (.endmeta) holds %llu bytes, more than the %llu its writer can "
            u"have written for %u codestreams; it is not read, and the document is read "
            u"without it and left as it is.",
            m_path.GetString(), (unsigned long long)st.st_size, (unsigned long long)bound,
            m_codestreamCount);
        return false;
    }
    std::vector<uint8_t> bytes(size_t(st.st_size) - kJp2SideFileHeaderSize);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                  off_t(kJp2SideFileHeaderSize + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                readError.note("pread", errno);
            break;
        }
        got += size_t(n);
    }
    bytes.resize(got);
    // Each text runs from the generator comment to its zero byte; a record
    // set again follows its earlier text, and the last one counts. One pass
    // over the bytes.
    const uint8_t* comment = reinterpret_cast<const uint8_t*>(jp2_generator_comment);
    std::vector<std::pair<size_t, size_t>> texts;
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t* zero =
            static_cast<const uint8_t*>(memchr(bytes.data() + at, 0, bytes.size() - at));
        const size_t end = zero ? size_t(zero - bytes.data()) : bytes.size();
        const uint8_t* found = std::search(bytes.data() + at, bytes.data() + end, comment,
                                           comment + jp2_generator_comment_size);
        // A text without its zero byte was cut by the writer's end.
        if (found != bytes.data() + end && zero)
            texts.emplace_back(size_t(found - bytes.data()), end);
        at = end + 1;
    }
    m_readingSideFile = true;
    uint32_t unreadable = 0;
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
        const uint8_t* text = bytes.data() + t->first;
        const size_t size = t->second - t->first;
        // Only a text that reads whole reaches the document.
        if (!LX_Jp2SideTextReadable(text, size) || !VariantReadsWhole(text, size)) {
            ++unreadable;
            continue;
        }
        ReadRecord(text, size);
        KeepCustomVarText(0, text, size);
    }
    m_readingSideFile = false;
    if (unreadable)
        LX_TRACE(
            u"%s: %u texts of its side file (.endmeta) that are not well-formed XML in UTF-8 or "
            u"whole records are left out.",
            m_path.GetString(), unreadable);
    m_experimentOldWithdrawn = m_experiment.HasText() && !m_experimentOld.HasText();
    m_sideFileUsed = true;
    return true;
}

namespace
{
bool IsOwnUuid(const uint8_t* id)
{
    return !memcmp(id, jp2_uuid_scdb, 16) || !memcmp(id, jp2_uuid_vcdb, 16) ||
           !memcmp(id, jp2_uuid_binl, 16);
}
} // namespace

// One own "uuid" box's data after its identifier.
void CLxJP2InputFile::ReadUuidContents(const uint8_t* id, std::vector<uint8_t>& data)
{
    const bool custom = memcmp(id, jp2_uuid_scdb, 16) == 0;
    const bool binary = memcmp(id, jp2_uuid_binl, 16) == 0;
    if (binary) {
        m_imageBinary = std::move(data);
        m_haveImageBinary = true;
        return;
    }
    // A refused block fails the open: a name cut short or bytes not kept
    // would answer for the document wrongly.
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringW name;
    size_t offset = 0;
    uint32_t index = 0;
    const bool ok = custom
                        ? LX_Jp2ParseCustomBinary(data.data(), data.size(), name, offset)
                        : LX_Jp2ParseCustomBinarySeq(data.data(), data.size(), name, index, offset);
    const size_t nameBytes = ok ? offset - (custom ? 1 : 5) : 0;
    if (lxmem::RefusedBlocks() != refused || (nameBytes > 0 && name.IsEmpty()))
        throw std::bad_alloc();
    if (!ok) {
        LX_TRACE(u"CLxStringUtils::UTF8toW failed on %S.", "custom binary name");
        return;
    }
    CLxByteArray& block = custom ? m_binary[name] : m_binarySeq[{name, index}];
    if (data.size() > offset && block.SetData(data.data() + offset, uint32_t(data.size() - offset),
                                              eLxByteArrayOpAppend, eLxByteArrayAllocExact) != 0) {
        if (block.GetSize() == 0) {
            if (custom)
                m_binary.erase(name);
            else
                m_binarySeq.erase({name, index});
        }
        throw std::bad_alloc();
    }
}

// A reader of the frames a writer has written so far, with the writer's
// records in place of the boxes that Close has not written yet. The file
// is only read: its writer holds it.
CLxJP2InputFile::CLxJP2InputFile(ILxImageFormat* format, const char16_t* path,
                                 const std::vector<SLxJP2OwnBox>& writerBoxes)
    : m_format(format), m_path(path ? path : u"")
{
    if (m_format)
        m_format->GetClass()->AddRef();
    try {
        jp2_file_source source;
        if (!m_file.open(m_path.GetString()))
            Invalid(FileOpenFailure(m_path.GetString()).c_str());
        if (!source.open_file(m_file.get(), 0))
            Invalid(source.failure());
        bool lastIncomplete = false;
        jp2_read_error readError; // the writer's frames so far: read as they are
        m_codestreamCount = CountCodestreamsByWalking(lastIncomplete, readError);
        if (m_codestreamCount == 0)
            Invalid("no frame is complete yet");
        jp2_decoder decoder;
        ReadCodestreamFacts(source, decoder);
        source.close();
        for (const SLxJP2OwnBox& b : writerBoxes) {
            if (b.uiBoxType == jp2_xml_4cc) {
                ReadRecord(b.pData, size_t(b.uiSize));
                if (b.uiOwnCode == jp2_own_scdv || b.uiOwnCode == jp2_own_vcdv)
                    KeepCustomVarText(b.uiOwnCode, b.pData, size_t(b.uiSize));
            } else if (b.uiBoxType == jp2_uuid_4cc && b.uiSize >= 16 && IsOwnUuid(b.pData)) {
                std::vector<uint8_t> data(b.pData + 16, b.pData + b.uiSize);
                ReadUuidContents(b.pData, data);
            }
        }
        FinishFrameCount();
        m_opening = false;
        m_boxesRead = 0;
    } catch (...) {
        if (m_format)
            m_format->GetClass()->Release();
        throw;
    }
}

void CLxJP2InputFile::ReadUuidBoxes(jp2_read_error& readError)
{
    CLxJP2UUIDStream uuid;
    int start = 0;
    if (m_map) {
        start = -1;
        for (uint32_t i = 0; i < m_map->uiCount && start < 0; ++i)
            if (m_map->pEntries[i].uiBoxType == jp2_uuid_4cc)
                start = int(i);
        if (start < 0)
            return;
    }
    if (!uuid.OpenReadFile(m_file.get(), m_map, start)) {
        readError.take(uuid.ReadError());
        return;
    }
    CLxJP2BoxWalk walk(uuid);
    do {
        // The identifier first: only our own boxes are read whole.
        uint8_t id[16];
        std::vector<uint8_t> data;
        if (uuid.Read(id, nullptr, 0) < 0)
            continue;
        if (!IsOwnUuid(id))
            continue;
        m_ownBoxesFound = true;
        if (!uuid.ReadRest(data))
            continue;
        ReadUuidContents(id, data);
    } while (walk.Next());
    readError.take(uuid.ReadError());
}

void CLxJP2InputFile::FinishFrameCount()
{
    const uint32_t v = m_attributes.uiVirtualComponents;
    if (v != m_codestreamComponents && v >= 1 && m_codestreamComponents == 1) {
        m_attributes.uiComp = v;
        m_frameCount = m_codestreamCount / v;
    } else {
        m_attributes.uiVirtualComponents = m_codestreamComponents;
        m_frameCount = m_codestreamCount;
    }
    if (m_frameCount == 0)
        Invalid("it holds fewer codestreams than one frame needs");
    m_attributes.uiSequenceCount = m_frameCount;
    m_attributes.uiWidthBytes = RowBytes(m_attributes.uiWidth);
}

uint32_t CLxJP2InputFile::RowBytes(uint32_t width) const
{
    return CLxPicBufAPI::CalcWidthBytes(width, m_attributes.uiBpcInMemory, m_attributes.uiComp, 4);
}

// A document left by our writer when it stopped gets its metadata and a
// box map -- unless it may not be written (read-only, or a writer still
// holds it), when it is only read as repaired. The signs of such a file: a
// side file, or own boxes without the box map that Close writes last. A
// last codestream box that runs to the end of the file (length 0) or is cut
// is no sign: other encoders write the first, and the second is damage
// that the reader leaves out anyway; such files are never changed.
//
// The repaired form is written beside the file and renamed over it once it
// is on the disk: until then the path holds the file as it was, and a
// reader that has it open keeps reading it whole.
void CLxJP2InputFile::RepairOrRecord(bool sideFile, uint64_t refused)
{
    if (m_map && !sideFile)
        return;
    if ((!sideFile && !m_ownBoxesFound) || m_sideFileUnread)
        return;
    // What the side file gave is whole, or the open fails and leaves the
    // file and its side file as they were: a later open takes it again.
    auto wholeOrFail = [&] {
        if (!sideFile || lxmem::RefusedBlocks() == refused)
            return;
        LX_TRACE(u"%s not repaired: not enough memory to take its side file (.endmeta) in; the "
                 u"file and its side file are left as they were.",
                 m_path.GetString());
        throw std::bad_alloc();
    };
    // False only for want of memory, whether or not the heap counted it.
    if (sideFile && !RepairExperimentRecord())
        lxmem::NoteRefusedBlock();
    wholeOrFail();
    const uint32_t keep = m_frameCount * (m_attributes.uiVirtualComponents != m_codestreamComponents
                                              ? m_attributes.uiVirtualComponents
                                              : 1);
    // A killed writer's file of one frame is repaired too: its side file
    // holds that frame's only records.
    if (keep < (sideFile ? 1u : 2u))
        return;
    if (LX_AccessFile(m_path.GetString(), 2) != 0)
        return;
    // The copy replaces what the path names: a link's target.
    char* resolved = realpath(LX_SystemPath(m_path.GetString()).c_str(), nullptr);
    if (!resolved)
        return;
    const std::string target = resolved;
    free(resolved);
    auto notRepaired = [&](const std::string& why) {
        LX_TRACE(u"%s not repaired: %hs; the file is left as it was, and read as repaired.",
                 m_path.GetString(), why.c_str());
    };
    // No writer of this library starts on the path while the copy is made.
    CLxPathLock pathLock;
    const int locked = pathLock.Acquire(target);
    if (locked != 0) {
        if (locked != EWOULDBLOCK)
            notRepaired(std::string("its lock file cannot be made: ") + LX_PathLockFailure(locked));
        return;
    }
    FileLock lock(m_path, m_file.get(), &pathLock);
    if (!lock.Held()) {
        if (lock.OpenError())
            notRepaired(std::string("it does not open for writing: ") +
                        LX_ErrnoText(lock.OpenError()));
        return;
    }
    const int from = LX_FdOf(m_file.get());
    struct stat st;
    if (fstat(from, &st) != 0)
        return notRepaired(std::string("fstat failed: ") + LX_ErrnoText(errno));
    // A copy would leave the file's other names behind, and could not take
    // another user's ownership.
    if (st.st_nlink != 1 || st.st_uid != geteuid())
        return;
    std::string partial;
    const int fd = LX_CreatePartialFile(target, st.st_mode & 0777, partial, true);
    if (fd < 0)
        return notRepaired(std::string("no file can be made beside it: ") + LX_ErrnoText(errno));
    std::string why;
    SLxJP2PositionsInfo* map = nullptr;
    bool ok = false;
    // Made before the copy takes the path: nothing after the rename asks
    // for a block, so a repaired file never keeps its side file.
    std::string sidePath, folder;
    try {
        ok = CarryAttributes(from, fd, st, why) && WriteRepairedCopy(keep, LX_HFILE(fd), map, why);
        if (sideFile) {
            sidePath = LX_SystemPath(LX_Jp2SidePath(m_path).GetString());
            const size_t slash = target.rfind('/');
            folder = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
        }
        wholeOrFail();
    } catch (...) {
        // The copy goes however the repair ends.
        ::close(fd);
        ::unlink(partial.c_str());
        LX_ForgetPartialFile(partial);
        LX_FreeJp2PositionsInfo(map);
        throw;
    }
    const char* failedCall = nullptr;
    if (!LX_FlushCloseFd(fd, nullptr, &failedCall) && ok) {
        why = std::string(failedCall) + " failed: " + LX_ErrnoText(errno);
        ok = false;
    }
    const int repaired = ok ? LX_OpenFd(partial, O_RDONLY) : -1;
    if (ok && repaired < 0) {
        why = std::string("open of the copy failed: ") + LX_ErrnoText(errno);
        ok = false;
    }
    if (ok && ::rename(partial.c_str(), target.c_str()) != 0) {
        why = std::string("rename failed: ") + LX_ErrnoText(errno);
        ok = false;
    }
    if (!ok) {
        if (repaired >= 0)
            ::close(repaired);
        if (::unlink(partial.c_str()) != 0 && errno != ENOENT)
            why += std::string("; its copy ") + partial + " is left: " + LX_ErrnoText(errno);
        LX_ForgetPartialFile(partial);
        LX_FreeJp2PositionsInfo(map);
        return notRepaired(why);
    }
    LX_ForgetPartialFile(partial);
    m_file.adopt(LX_HFILE(repaired));
    if (m_map)
        LX_FreeJp2PositionsInfo(m_map);
    m_map = map;
    m_codestreamCount = keep;
    m_repairedInPlace = true;
    // The side file goes only once the new name is on the disk: the old
    // file without it would have lost its metadata. One left behind names
    // the old file, and no later open takes it.
    if (!sideFile) {
        LX_FlushFolderOf(target);
        return;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    if (!flushed || ::unlink(sidePath.c_str()) != 0)
        LX_TRACE(u"%s: repaired, but its side file (.endmeta) is left beside it (%hs).",
                 m_path.GetString(), LX_ErrnoText(errno));
}
