// Build switches of the picture decoders (pcx.cpp, iff.cpp), private to them.
//
// VHPACK_FAST_PATHS selects the decoders' loops: 1 (the default; CMake option VHPACK_FAST_PATHS)
// their wide steps, 0 their plain loops, which decode one pixel or one bit at a time. Both give
// the same pixels, palette, lines and messages for every input.
//
// VHPACK_DECODER_NAMESPACE, when defined, moves the decoders' entry points from vh into
// vh::VHPACK_DECODER_NAMESPACE, so that a second build of the same source with other switches
// can be linked beside the first and the two compared on the same input.
#pragma once

#ifndef VHPACK_FAST_PATHS
#define VHPACK_FAST_PATHS 1
#endif

// The single switches behind VHPACK_FAST_PATHS, one per fast path, for measuring each on its own.
#ifndef VHPACK_FAST_PCX_RLE
#define VHPACK_FAST_PCX_RLE VHPACK_FAST_PATHS
#endif
#ifndef VHPACK_FAST_ILBM_SSE2
#define VHPACK_FAST_ILBM_SSE2 VHPACK_FAST_PATHS
#endif
#ifndef VHPACK_FAST_ILBM_WORD
#define VHPACK_FAST_ILBM_WORD VHPACK_FAST_PATHS
#endif
#ifndef VHPACK_FAST_BYTERUN1_WIDE
#define VHPACK_FAST_BYTERUN1_WIDE VHPACK_FAST_PATHS
#endif

#ifdef VHPACK_DECODER_NAMESPACE
#define VH_DECODERS_BEGIN namespace vh::VHPACK_DECODER_NAMESPACE {
#else
#define VH_DECODERS_BEGIN namespace vh {
#endif
#define VH_DECODERS_END }
