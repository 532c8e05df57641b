#include "mul_imageformat/common/LxDefaultPictureMetadata.h"

#include "gnr_metaformats/LxPictureMetadata.h"

namespace
{

// Every component of the frame is a channel of its own.
void MakeComponentPlanes(SLxPicturePlanes& planes, uint32_t components)
{
    SLxPicturePlanes::Free(planes);
    if (SLxPicturePlanes::Alloc(planes, components) != 0)
        return;
    for (uint32_t c = 0; c < components; ++c) {
        planes.sPlane[c].uiCompCount = 1;
        planes.sPlane[c].uiColor = 0xFFFFFFu;
        planes.sPlane[c].sDescription.Format(u"Component %u", c + 1);
    }
    planes.uiCompCount = components;
}

} // namespace

void LX_DefaultPictureMetadata(SLxPictureMetadata& metadata, uint32_t components, bool colour)
{
    metadata.SetToDefault();
    // A frame stored without a record holds no time.
    metadata.dTimeMSec = -1.0;
    if (components == 3 && colour)
        SLxPicturePlanes::MakeRGB(metadata.sPicturePlanes);
    else if (components > 1)
        MakeComponentPlanes(metadata.sPicturePlanes, components);
    else
        SLxPicturePlanes::MakeMono(metadata.sPicturePlanes);
}
