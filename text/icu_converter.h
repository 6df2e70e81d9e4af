// ICU converters for Windows code page numbers, shared by the conversions of
// this folder.
#pragma once

#include <unicode/ucnv.h>

#include <memory>

namespace vexa {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU converter for a Windows code page (0 being 936): Windows' own 936 table,
// UTF-8, or ICU's windows-N or cpN table for any other number; null when ICU
// has none. Every code point the target lacks is written as one "?".
Converter OpenConverter(int codePage);

}  // namespace vexa
