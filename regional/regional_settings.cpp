#include "regional/regional_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>

namespace cecalc {
namespace {

// Atomic, so a re-read on a locale change never races a reader on another
// thread.
std::atomic<char> g_decimal_separator{'.'};

}  // namespace

char DecimalSeparator() noexcept { return g_decimal_separator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) noexcept {
  g_decimal_separator.store(separator, std::memory_order_relaxed);
}

char DecimalSeparatorFromRadix(const char* radix) noexcept {
  return radix != nullptr && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
}

void ReadRegionalSettings() {
  // newlocale with "" resolves LC_ALL, then LC_NUMERIC, then LANG, exactly as
  // setlocale would, but without touching the process's global locale.
  char separator = '.';
  if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    separator = DecimalSeparatorFromRadix(nl_langinfo_l(RADIXCHAR, locale));
    freelocale(locale);
  }
  SetDecimalSeparator(separator);
}

}  // namespace cecalc
