// A picture record owned for the length of a call: made by its API's Init,
// given back by its Free whichever way the call ends.
#pragma once

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"

namespace lxpic
{

template <class API, class Record> class ScopedRecord
{
  public:
    // The arguments of API::Init after the record.
    template <class... Args> explicit ScopedRecord(Args... args) { API::Init(&rec, args...); }
    ~ScopedRecord() { API::Free(&rec); }
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;

    Record rec;
};

using ScopedBin = ScopedRecord<CLxBinPicBufAPI, SLxBinPicBuf>;
using ScopedRLE = ScopedRecord<CLxRLEPicBufAPI, SLxRLEPicBuf>;

} // namespace lxpic
