// ICU converters for Windows code page numbers, shared by the conversions of
// this folder.
#pragma once

#include <unicode/ucnv.h>

#include <memory>

namespace vexa {

// Hands a converter back for the next conversion of its code page.
struct ConverterReturn {
  int codePage = 0;
  void operator()(UConverter* converter) const;
};
using Converter = std::unique_ptr<UConverter, ConverterReturn>;

// ICU converter for a Windows code page (0 being 936): Windows' own 936 table,
// UTF-8, or ICU's windows-N or cpN table for any other number; null when ICU
// has none. Every code point the target lacks is written as one "?". Opening
// one costs more than converting a title, and every download converts a few,
// so converters that were handed back are reset and handed out again.
Converter OpenConverter(int codePage);

}  // namespace vexa
