/* FreeType's anti-aliasing rasterizer, built into the module on its own (FreeType calls this its
 * stand-alone mode; see third_party/freetype/README.md). The library defines FT_INT64 wherever
 * a 64-bit type exists and then draws lines with 64-bit products; so does this build, without
 * which a slanted edge could come out one level of coverage apart from the library's. The
 * function table is renamed so that it cannot meet the library's own. */

#define STANDALONE_
#define ft_grays_raster quarnel_smooth_raster

#define FT_INT64 long long
typedef long long FT_Int64;
typedef unsigned long long FT_UInt64;
typedef int FT_Int32;
typedef unsigned int FT_UInt;

#include "ftgrays.c"
