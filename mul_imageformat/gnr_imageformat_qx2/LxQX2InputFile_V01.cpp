
/*
 * Reads version 1.0 QX2 files, in which each frame's picture metadata sits in its own indexed
 * chunk. A reader is made either through the shared make-and-repair path, or over a writer's
 * chunker, in which case it must also take the writer's state.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"

CLxQX2InputFile_V01::CLxQX2InputFile_V01(ILxImageFormat* format, const CLxStringW& fileName,
                                         const CLxFileChunker& chunker)
    : CLxQX2InputFile(format, fileName, chunker, true)
{
}

int CLxQX2InputFile_V01::Create(ILxImageFormat* format, const CLxStringW& fileName,
                                const CLxFileChunker& chunker, ILxInputImageFile** reader)
{
    return MakeRepaired<CLxQX2InputFile_V01>(format, fileName, chunker, reader);
}

int CLxQX2InputFile_V01::CreateFromWriter(ILxImageFormat* format, const CLxStringW& fileName,
                                          const CLxFileChunker& writerChunker,
                                          CLxQX2InputFile_V01** reader)
{
    const int rc = Make(format, fileName, writerChunker, reader);
    if (rc != 0)
        return rc;
    // If the writer's state cannot be taken, the new reader is deleted and *reader nulled, so the
    // caller never holds a half-set reader.
    const int taken = (*reader)->TakeWritersState();
    if (taken != 0) {
        delete *reader;
        *reader = nullptr;
    }
    return taken;
}

int CLxQX2InputFile_V01::GetImageMetadata(uint32_t seq, SLxPictureMetadata& metadata, uint32_t)
{
    // Frame seq's own record is returned as stored, with no time cache applied; metadata stays
    // unchanged on failure.
    return ReadMetadata(LxQX2Names::Indexed(LxQX2Names::kMetadataPrefix, seq), metadata);
}
