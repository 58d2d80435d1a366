// JUCE 7.0.5 includes the system's jpeglib.h inside a namespace of its own and, built with
// MinGW's GCC, expects the library's `boolean` in that namespace. libjpeg-turbo's Windows
// configuration takes `boolean` from the Windows headers instead, outside it, as the library
// was compiled: this names that same type in the namespace too.
#pragma once
// A system header, as the one it wraps: #include_next is a GCC extension that -Wpedantic names.
#pragma GCC system_header

#include_next <jpeglib.h>

typedef ::boolean boolean;
