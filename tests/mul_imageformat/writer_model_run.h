// Runs a sequence of calls on the writer of a road, each call's status
// against the model, and judges what the path holds after it: the model's
// document through both readers, or the old bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mul_imageformat/common/LxDocumentModel.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/log_sandbox.h"
#include "writer_model.h"

namespace lxmodel
{

inline std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::u16string Wide(const fs::path& path)
{
    return U16(path.c_str());
}

inline ILxOutputImageFile* FormatWriter(EFormat format, const fs::path& path, bool append)
{
    ILxOutputImageFile* w = format == EFormat::Qx2
                                ? LX_CreateQx2OutputFile(Wide(path).c_str(), append)
                                : LX_CreateJp2OutputFile(Wide(path).c_str());
    if (w)
        w->AddRef();
    return w;
}

inline ILxInputImageFile* FormatReader(EFormat format, const fs::path& path)
{
    ILxInputImageFile* r = format == EFormat::Qx2 ? LX_CreateQx2InputFile(Wide(path).c_str())
                                                  : LX_CreateJp2InputFile(Wide(path).c_str());
    if (r)
        r->AddRef();
    return r;
}

// The writer the format object of the document at path makes: the general
// factory, with its one reference.
inline ILxOutputImageFile* FactoryWriter(EFormat format, const fs::path& path, bool append)
{
    ILxInputImageFile* reader = FormatReader(format, path);
    if (!reader)
        return nullptr;
    ILxImageFormat* f = reader->GetImageFormat();
    reader->Release();
    if (!f)
        return nullptr;
    ILxOutputImageFile* w = nullptr;
    const CLxStringW name(Wide(path).c_str());
    const int rc =
        append ? f->CreateOutputImageFileAppend(name, &w) : f->CreateOutputImageFile(name, &w);
    f->GetClass()->Release();
    return rc == 0 ? w : nullptr;
}

// The stored document of a format, written once by its own writer.
inline const std::vector<uint8_t>& StoredBytes(EFormat format)
{
    static std::vector<uint8_t> bytes[2];
    std::vector<uint8_t>& b = bytes[int(format)];
    if (!b.empty())
        return b;
    ScopedTempDir dir;
    const fs::path path = dir.path() / "stored";
    ILxOutputImageFile* w = FormatWriter(format, path, false);
    if (!w)
        return b;
    SLxExperiment* loops = Tree({{1, kStored}});
    int rc = w->SetImageAttributes(Attributes(SAttr{}));
    rc = rc ? rc : w->SetExperiment(*loops, nullptr);
    for (uint32_t f = 0; rc == 0 && f < kStored; ++f) {
        SLxPictureMetadata md;
        Record(md, EPlanes::One, StoredTime(f));
        rc = w->SetImageMetadata(f, md, 0);
        const std::vector<uint8_t> px = Pixels(SShape{}, 1000 + f);
        rc = rc ? rc : w->SetImageData(f, px.data(), nullptr, nullptr);
    }
    rc = rc ? rc : w->SetCustomData(kStoredItem, kStoredItemBytes.data(), 3);
    rc = rc ? rc : w->Close();
    w->Release();
    SLxExperiment::FreeRecursive(loops);
    if (rc == 0)
        b = Bytes(path);
    return b;
}

// A QX2 source of channels channels (the stored document when 1): its
// frames of one component a channel, its loops time x channels.
inline const std::vector<uint8_t>& SourceBytes(uint32_t channels)
{
    if (channels == 1)
        return StoredBytes(EFormat::Qx2);
    static std::map<uint32_t, std::vector<uint8_t>> sources;
    std::vector<uint8_t>& b = sources[channels];
    if (!b.empty())
        return b;
    ScopedTempDir dir;
    const fs::path path = dir.path() / "source";
    ILxOutputImageFile* w = FormatWriter(EFormat::Qx2, path, false);
    if (!w)
        return b;
    SAttr a;
    a.shape.comps = channels;
    a.stride = a.shape.Row();
    SLxExperiment* loops = Tree({{1, kStored}, {3, channels}});
    int rc = w->SetImageAttributes(Attributes(a));
    rc = rc ? rc : w->SetExperiment(*loops, nullptr);
    for (uint32_t f = 0; rc == 0 && f < kStored; ++f) {
        SLxPictureMetadata md;
        md.SetToDefault();
        md.dTimeMSec = StoredTime(f);
        SLxPicturePlanes::Alloc(md.sPicturePlanes, channels);
        md.sPicturePlanes.uiCompCount = channels;
        for (uint32_t p = 0; p < channels; ++p)
            md.sPicturePlanes.sPlane[p].uiCompCount = 1;
        rc = w->SetImageMetadata(f, md, 0);
        const std::vector<uint8_t> px = Pixels(a.shape, 1000 + f);
        rc = rc ? rc : w->SetImageData(f, px.data(), nullptr, nullptr);
    }
    rc = rc ? rc : w->Close();
    w->Release();
    SLxExperiment::FreeRecursive(loops);
    if (rc == 0)
        b = Bytes(path);
    return b;
}

inline std::string Text(const Allowed& allowed)
{
    std::string s;
    for (int a : allowed)
        s += (s.empty() ? "" : " or ") + std::to_string(a);
    return s;
}

// Whether rows padded to 4 bytes, as the readers give them, hold the
// packed frame (the padding is not compared).
inline bool SamePixels(const SShape& s, const std::vector<uint8_t>& padded,
                       const std::vector<uint8_t>& packed)
{
    const size_t stride = (s.Row() + 3) / 4 * 4;
    for (uint32_t y = 0; y < s.height; ++y)
        if (!std::equal(packed.begin() + ptrdiff_t(y * s.Row()),
                        packed.begin() + ptrdiff_t((y + 1) * s.Row()),
                        padded.begin() + ptrdiff_t(y * stride)))
            return false;
    return true;
}

// Whether a frame has a time the readers give: one that is a number of
// milliseconds.
inline bool Timed(const SFrame& f)
{
    return f.time && std::isfinite(*f.time);
}

// What the readers show of the path that differs from d; empty when none.
inline std::string Differences(const fs::path& path, const SDocument& d)
{
    std::ostringstream why;
    ILxInputImageFile* r = FormatReader(d.format, path);
    if (!r)
        return "the format reader does not open it";
    const uint32_t count = d.Count();
    const SShape shape = d.frames.empty() ? SShape{} : d.frames.begin()->second.shape;
    SLxImageAttributes a{};
    const int got = r->GetImageAttributes(a);
    if (got != 0 || a.uiWidth != shape.width || a.uiHeight != shape.height ||
        a.uiComp != shape.comps || a.uiBpcInMemory != shape.bytes * 8 ||
        a.uiBpcSignificant != shape.significant || a.uiSequenceCount != count)
        why << "format reader: attributes (" << got << ") " << a.uiWidth << "x" << a.uiHeight
            << ", " << a.uiComp << " of " << int(a.uiBpcInMemory) << " (" << int(a.uiBpcSignificant)
            << "), " << a.uiSequenceCount << " frames; the model " << count << " frames; ";
    for (uint32_t f = 0; f < count; ++f) {
        const auto m = d.frames.find(f);
        std::vector<uint8_t> back(shape.height * ((shape.Row() + 3) / 4 * 4) + 64, 0xEE);
        const int read = r->GetImageData(f, back.data(), 0, 0);
        if (m == d.frames.end()) {
            if (read == 0)
                why << "format reader: frame " << f << " never stored reads 0; ";
            continue;
        }
        if (read != 0 || !SamePixels(shape, back, FramePixels(m->second)))
            why << "format reader: frame " << f << " (" << read << ") other pixels; ";
        SLxPictureMetadata md;
        const int meta = r->GetImageMetadata(f, md, 0);
        if (Timed(m->second) && (meta != 0 || md.dTimeMSec != *m->second.time))
            why << "format reader: frame " << f << " time " << md.dTimeMSec << " (" << meta
                << "), the model " << *m->second.time << "; ";
    }
    for (const auto& item : d.custom) {
        CLxByteArray data;
        const int read = r->GetCustomData(item.first.c_str(), data);
        if (read != 0 ||
            std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize()) != item.second)
            why << "format reader: custom item " << U8(item.first.c_str()) << " (" << read
                << ") differs; ";
    }
    r->Release();

    IJp2InputFile* doc = CreateJp2InputFile(Wide(path).c_str());
    if (!doc)
        return why.str() + "the document reader does not open it";
    // The document model's images: every channel of every frame the loops
    // place. open: loops that place more frames than were stored may show
    // their images, the missing ones failing.
    const uint32_t shown = doc->GetImageCount();
    const uint32_t images = LX_DocumentImages(count, d.channels);
    uint64_t placed = count;
    if (d.loops) {
        SLxExperiment* tree = Tree(*d.loops);
        placed = LX_DocumentFrames(tree, count);
        SLxExperiment::FreeRecursive(tree);
    }
    if (d.imagesJudged && shown != images &&
        !(shown == LX_DocumentImages(placed, d.channels) && shown > images))
        why << "document reader: " << shown << " images, the model " << images << "; ";
    if (d.loops) {
        bool same = doc->GetLoopCount() == d.loops->size();
        for (uint32_t i = 0; same && i < d.loops->size(); ++i)
            same = doc->GetLoopType(i) == (*d.loops)[i].type &&
                   doc->GetLoopSize(i) == (*d.loops)[i].count;
        if (!same) {
            why << "document reader: loops";
            for (uint32_t i = 0; i < doc->GetLoopCount(); ++i)
                why << " " << doc->GetLoopType(i) << ":" << doc->GetLoopSize(i);
            why << "; ";
        }
    }
    // Each image one channel of its frame, of one component, when the
    // document has several.
    SShape one = shape;
    if (d.channels > 1)
        one.comps = 1;
    for (uint32_t i = 0; d.imagesJudged && i < shown; ++i) {
        const SLxDocumentImage at = LX_DocumentImageAt(i, d.channels);
        const uint32_t f = at.uiFrame;
        const auto m = d.frames.find(f);
        double t = -12345.0;
        const bool has = doc->GetTime(i, &t);
        const auto unstored = d.unstoredTimes.find(f);
        const std::optional<double> time = m != d.frames.end() ? m->second.time
                                           : unstored != d.unstoredTimes.end()
                                               ? std::optional<double>(unstored->second)
                                               : std::nullopt;
        const bool want = time && std::isfinite(*time);
        if (has != want || (want && t != *time))
            why << "document reader: image " << i << " GetTime " << has << " " << t
                << ", the model " << (want ? std::to_string(*time) : "none") << "; ";
        std::vector<uint8_t> back(one.height * ((one.Row() + 3) / 4 * 4) + 64, 0xEE);
        const bool read = doc->GetImage(i, back.data());
        if (m != d.frames.end()) {
            const std::vector<uint8_t> want =
                d.channels == 1 ? FramePixels(m->second)
                : m->second.channelSeeds.empty()
                    ? ComponentPixels(m->second, at.uiChannel)
                    : Pixels(one, m->second.channelSeeds.at(at.uiChannel));
            if (!read || !SamePixels(one, back, want))
                why << "document reader: image " << i << " other pixels; ";
        } else if (read)
            why << "document reader: image " << i << " never stored reads; ";
    }
    doc->Release();
    return why.str();
}

// Makes the QX2 document at path one without a time cache, as earlier
// writers stored it: the cache's chunk is renamed, in its header and in
// the map, to a name of the same length no reader asks for (a file without
// records holds none).
inline void HideTimeCache(const fs::path& path)
{
    std::vector<uint8_t> bytes = Bytes(path);
    const std::string name = "CustomData|AcqTimesCache!", other = "CustomData|AcqTimesCachZ!";
    bool found = false;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end();) {
        std::copy(other.begin(), other.end(), at);
        found = true;
    }
    if (found)
        Put(path, bytes);
}

// The times a QX2 document without its time cache shows: the stored
// record's time for its own frame (stored or not, when the file counts it:
// the record is the file's), none for the others.
inline void WithoutTimeCache(const SModel& m, SDocument& d)
{
    for (auto& f : d.frames)
        f.second.time = std::nullopt;
    if (!m.storedRecord)
        return;
    const auto own = d.frames.find(m.storedRecord->first);
    if (own != d.frames.end())
        own->second.time = m.storedRecord->second;
    else if (m.storedRecord->first < d.Count())
        d.unstoredTimes[m.storedRecord->first] = m.storedRecord->second;
}

struct SCase {
    ERoad road = ERoad::Qx2New;
    std::vector<SCall> calls;
    uint32_t channels = 1; // the copying roads' source
    // QX2: the document written is taken its time cache after the run, as
    // an earlier writer left it.
    bool withoutCache = false;
};

inline void Show(const SCase& c, std::ostream& os)
{
    os << Name(c.road);
    if (c.channels > 1)
        os << " (source of " << c.channels << " channels)";
    if (c.withoutCache)
        os << " (its time cache then taken away)";
    os << ":";
    for (const SCall& call : c.calls) {
        os << " ";
        Show(call, os);
    }
}

// The call on the writer; its status (bools of the copying writer 0 or 1).
inline int Call(ILxOutputImageFile* w, IJp2OutputFile* copy, IJp2InputFile* source, const SModel& m,
                const SCall& c)
{
    switch (c.op) {
    case EOp::Attributes:
        return w->SetImageAttributes(Attributes(AttrOf(EAttr(c.a % kAttrs))));
    case EOp::Loops: {
        SLxExperiment* tree = Tree(LoopsFor(m, c));
        const int rc = w->SetExperiment(*tree, nullptr);
        SLxExperiment::FreeRecursive(tree);
        return rc;
    }
    case EOp::Record: {
        SLxPictureMetadata md;
        Record(md, EPlanes(c.a % kPlaneKinds), TimeOf(c));
        return w->SetImageMetadata(c.frame, md, 0);
    }
    case EOp::Frame: {
        // The frame in the attributes the model holds, else the base shape.
        const SAttr a = m.attrs ? *m.attrs : SAttr{};
        const std::vector<uint8_t> rows =
            Strided(a.shape, Pixels(a.shape, m.call), std::max(a.stride, a.shape.Row()));
        return w->SetImageData(c.frame, c.a ? nullptr : rows.data(), nullptr, nullptr);
    }
    case EOp::Custom: {
        const uint8_t bytes[] = {uint8_t(c.value), 9, 8};
        return w->SetCustomData(ItemName(c.a), bytes, 3);
    }
    case EOp::Close:
        return w->Close();
    case EOp::Abort:
        return w->Abort();
    case EOp::CopyInfo:
        return copy->SetImageInfo(c.a == 3 ? 0 : c.a == 1 ? 5 : 3, 2, c.a == 2 ? 16 : 8);
    case EOp::CopyTime:
        return copy->SetTime(c.frame, TimeOf(c));
    case EOp::CopyWrite: {
        // One channel's image, of one component.
        SShape s = m.copyInfo ? *m.copyInfo : SShape{};
        s.comps = 1;
        const std::vector<uint8_t> px = Pixels(s, m.call);
        return copy->WriteImage(c.frame, c.a ? nullptr : px.data());
    }
    case EOp::CopyPlane: {
        // The source's own value, so that what reads back stays the model's.
        uint32_t modality = 0;
        source->GetModality(c.frame, &modality);
        return copy->SetModality(c.frame, modality);
    }
    case EOp::Discard:
        return w->DiscardLastFrames(DiscardCount(c));
    }
    return 0;
}

// Where a run writes: the path, and the source of the copying roads.
struct SPlace {
    fs::path path, source;
};

inline SPlace Place(const fs::path& folder, ERoad road)
{
    const char* name = WriterFormat(road) == EFormat::Jp2 ? "doc.jp2" : "doc.qx2";
    if (OldFormat(road) == EFormat::Jp2)
        name = "doc.jp2";
    else if (OldFormat(road) == EFormat::Qx2)
        name = "doc.qx2";
    return {folder / name, folder / "source.qx2"};
}

// Puts the case's documents in the folder.
inline bool Prepare(const SPlace& place, const SCase& c)
{
    if (const std::optional<EFormat> old = OldFormat(c.road)) {
        if (StoredBytes(*old).empty())
            return false;
        Put(place.path, StoredBytes(*old));
    }
    if (Copying(c.road)) {
        if (SourceBytes(c.channels).empty())
            return false;
        Put(place.source, SourceBytes(c.channels));
    }
    return true;
}

// Runs the case on a prepared place; the first way it departs from the
// model, or "". With a log, every non-zero status of a format writer must
// leave a record naming the file. Without judging (a run under storage
// faults), every call is made whatever it gives, and the numbers of the
// calls whose status departed from the model come back, "2 5 ".
inline std::string Run(const SCase& c, const SPlace& place, LogSandbox* log, bool judge = true)
{
    const std::vector<uint8_t> before = Bytes(place.path);
    const bool existed = fs::exists(place.path);
    ILxOutputImageFile* w = nullptr;
    IJp2OutputFile* copy = nullptr;
    IJp2InputFile* source = nullptr;
    SLxOutputReplacement replacement;
    const EFormat format = WriterFormat(c.road);
    switch (c.road) {
    case ERoad::FactoryQx2OverQx2:
    case ERoad::FactoryJp2OverJp2:
        w = FactoryWriter(format, place.path, false);
        break;
    case ERoad::FactoryQx2Append:
        w = FactoryWriter(format, place.path, true);
        break;
    case ERoad::CopyNew:
    case ERoad::CopyOverQx2:
    case ERoad::CopyOverJp2:
        source = CreateJp2InputFile(Wide(place.source).c_str());
        if (source)
            copy = CreateJp2OutputFile(Wide(place.path).c_str(), source);
        break;
    case ERoad::Qx2Temporary: {
        std::u16string temporary;
        if (LX_BeginOutputReplacement(Wide(place.path).c_str(), replacement, temporary) &&
            (w = LX_CreateQx2OutputFile(temporary.c_str(), false)) != nullptr)
            w->AddRef();
        else
            LX_AbandonOutputReplacement(replacement);
        break;
    }
    default:
        w = FormatWriter(format, place.path, Appending(c.road) || c.road == ERoad::Qx2AppendNew);
        break;
    }
    if (!w && !copy) {
        if (source)
            source->Release();
        return "no writer";
    }
    SModel m;
    m.road = c.road;
    m.channels = c.channels;
    SOutcome outcome;
    std::string why;
    const std::string file = place.path.filename().string();
    // The temporary's own writer ends it as the copying writer does: a
    // writer stored a frame and closed with 0 is put in place.
    bool anyStored = false;
    std::optional<std::pair<EOp, int>> ended;
    for (size_t i = 0; i < c.calls.size() && why.empty(); ++i) {
        const size_t logged = log ? log->logText().size() : 0;
        m.call = uint32_t(i + 1);
        const SModel at = m;
        const Allowed allowed = Rule(m, c.calls[i], outcome);
        const int got = Call(w, copy, source, at, c.calls[i]);
        anyStored = anyStored || (c.calls[i].op == EOp::Frame && got == 0);
        if (!ended && (c.calls[i].op == EOp::Close || c.calls[i].op == EOp::Abort))
            ended = std::make_pair(c.calls[i].op, got);
        std::ostringstream step;
        step << "call " << i << " ";
        Show(c.calls[i], step);
        if (!judge) {
            if (!allowed.count(got))
                why += std::to_string(i) + " ";
            continue;
        }
        if (!allowed.count(got))
            why = step.str() + " gave " + std::to_string(got) + ", the model " + Text(allowed);
        else if (log && w && got != 0 &&
                 log->logText().substr(logged).find(file) == std::string::npos)
            why = step.str() + " gave " + std::to_string(got) + " and left no log record";
    }
    if (replacement.Active() && !ended)
        ended = std::make_pair(EOp::Close, w->Close());
    if (w)
        w->Release();
    if (replacement.Active()) {
        if (ended->first == EOp::Close && ended->second == 0 && anyStored)
            LX_CommitOutputReplacement(replacement);
        else
            LX_AbandonOutputReplacement(replacement);
        LX_ForgetPartialFile(replacement.sTemporary);
    }
    if (copy)
        copy->Release();
    if (source)
        source->Release();
    if (!why.empty() || !judge)
        return why;
    SOutcome end = Released(m, outcome);
    if (end.document && c.withoutCache && end.document->format == EFormat::Qx2) {
        HideTimeCache(place.path);
        WithoutTimeCache(m, *end.document);
    }
    if (end.document) {
        why = Differences(place.path, *end.document);
        return why.empty() ? "" : "after the run: " + why;
    }
    if (fs::exists(place.path) == existed && Bytes(place.path) == before)
        return "";
    why = "after the run: the path is not as it was (" + std::to_string(Bytes(place.path).size()) +
          " bytes, " + std::to_string(before.size()) + " before)";
    if (const std::optional<EFormat> old = OldFormat(c.road)) {
        const std::string read = Differences(place.path, StoredDocument(*old));
        why += read.empty() ? ", reading as the old document" : ": " + read;
    }
    return why;
}

// What the model leaves at the path after the case, without a writer. The
// calls in failed (a file call failed under them) stored nothing; a frame
// among them still counts as given.
inline SOutcome ModelOutcome(const SCase& c, const std::set<size_t>& failed = {})
{
    SModel m;
    m.road = c.road;
    m.channels = c.channels;
    SOutcome outcome;
    for (size_t i = 0; i < c.calls.size(); ++i) {
        m.call = uint32_t(i + 1);
        if (!failed.count(i)) {
            Rule(m, c.calls[i], outcome);
            continue;
        }
        if (c.calls[i].op == EOp::Frame && m.end == EEnd::Open)
            m.frameGiven = true;
    }
    return Released(m, outcome);
}

} // namespace lxmodel
