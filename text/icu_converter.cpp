#include "text/icu_converter.h"

#include <unicode/ucnv_cb.h>

#include <array>
#include <string>

#include "text/page_conversion.h"

namespace vexa {

namespace {

// Writes the converter's substitute for every code point that the target
// lacks, a surrogate pair being one code point. ICU's own substitution drops
// default-ignorable characters (U+200B, U+00AD, variation selectors...)
// instead, and titles become file names, so a dropped character would change
// which file a picture lands in.
void SubstituteEveryCodePoint(const void* /*context*/, UConverterFromUnicodeArgs* args,
                              const UChar* /*units*/, int32_t /*length*/, UChar32 /*codePoint*/,
                              UConverterCallbackReason reason, UErrorCode* error) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, error);
  }
}

}  // namespace

Converter OpenConverter(int codePage) {
  if (codePage == kAnsiCodePage) {
    codePage = kGbkCodePage;
  }
  std::array<std::string, 2> names;
  if (codePage == kGbkCodePage) {
    // The bare "windows-936" alias is ambiguous in ICU; this is Windows' table.
    names = {"windows-936-2000", ""};
  } else if (codePage == kUtf8CodePage) {
    names = {"UTF-8", ""};
  } else if (codePage > 0) {
    names = {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage)};
  }
  for (const std::string& name : names) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(name.empty() ? nullptr : ucnv_open(name.c_str(), &error));
    if (converter && U_SUCCESS(error)) {
      ucnv_setSubstString(converter.get(), u"?", 1, &error);
      ucnv_setFromUCallBack(converter.get(), SubstituteEveryCodePoint, nullptr, nullptr, nullptr,
                            &error);
      if (U_SUCCESS(error)) {
        return converter;
      }
    }
  }
  return nullptr;
}

}  // namespace vexa
