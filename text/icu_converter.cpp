#include "text/icu_converter.h"

#include <unicode/ucnv_cb.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

// Converters handed back, by code page; at most kIdleConverters of each are
// kept. Never destroyed: a worker may convert while the process ends.
constexpr std::size_t kIdleConverters = 16;

struct IdleConverters {
  std::mutex mutex;
  std::map<int, std::vector<UConverter*>> byCodePage;
};

IdleConverters& Idle() {
  static auto* const idle = new IdleConverters;
  return *idle;
}

// A converter handed back for `codePage`, reset; null when there is none.
UConverter* TakeIdle(int codePage) {
  IdleConverters& idle = Idle();
  std::lock_guard lock(idle.mutex);
  std::vector<UConverter*>& converters = idle.byCodePage[codePage];
  if (converters.empty()) {
    return nullptr;
  }
  UConverter* converter = converters.back();
  converters.pop_back();
  return converter;
}

}  // namespace

void ConverterReturn::operator()(UConverter* converter) const {
  ucnv_reset(converter);
  IdleConverters& idle = Idle();
  {
    std::lock_guard lock(idle.mutex);
    std::vector<UConverter*>& converters = idle.byCodePage[codePage];
    if (converters.size() < kIdleConverters) {
      converters.push_back(converter);
      return;
    }
  }
  ucnv_close(converter);
}

Converter OpenConverter(int codePage) {
  if (codePage == kAnsiCodePage) {
    codePage = kGbkCodePage;
  }
  if (UConverter* idle = TakeIdle(codePage)) {
    return Converter(idle, {codePage});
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
    UConverter* opened = name.empty() ? nullptr : ucnv_open(name.c_str(), &error);
    if (opened != nullptr && U_SUCCESS(error)) {
      ucnv_setSubstString(opened, u"?", 1, &error);
      ucnv_setFromUCallBack(opened, SubstituteEveryCodePoint, nullptr, nullptr, nullptr, &error);
      if (U_SUCCESS(error)) {
        return Converter(opened, {codePage});
      }
    }
    // Only a converter set up in full is ever handed back for reuse.
    ucnv_close(opened);
  }
  return nullptr;
}

}  // namespace vexa
