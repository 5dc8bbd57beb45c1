// What kind of file a run of bytes is, told from its first bytes: the one place that knows the
// magic of every file vhpack reads. vhpack's loaders and vhinspect both ask it, so a file is
// taken for the same kind by each.
//
//   first bytes       kind
//   (none)            empty
//   "HEAD"            map image
//   "PACK"            PACK container
//   "PAK"             PAK archive
//   "DAT"             game data
//   "FORM"            IFF picture
//   89 "PNG"          PNG picture (the first four bytes of its signature)
//   10                PCX picture (the PCX manufacturer byte)
//   anything else     unknown (vhpack's picture loader takes it for a PCX picture and refuses it)
//
// The tests never overlap ("PACK" and "PAK" differ in their third byte), so their order does
// not matter.
#pragma once

#include <cstdint>
#include <span>

namespace vh {

enum class FileKind {
    empty,
    map_image,
    pack_container,
    pak_archive,
    game_data,
    iff_picture,
    png_picture,
    pcx_picture,
    unknown,
};

FileKind sniff(std::span<const uint8_t> bytes);

}  // namespace vh
