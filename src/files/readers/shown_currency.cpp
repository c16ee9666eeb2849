// ShownCurrency: the symbols and locales a format may show a currency by,
// as tables, and the one rule that tells the currency from them.
#include "files/readers/shown_currency.h"

#include <iterator>

#include <fmt/format.h>

#include "engine/values/currency.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular {
namespace {

// A symbol and the codes of the currencies it stands for, space-separated.
// One code: the symbol names that currency. Several: the format's locale
// picks among them; only "$" means its first without one, the US dollar,
// as a "$" amount in the language does.
struct SymbolRow {
  std::string_view symbol;
  std::string_view codes;
};

constexpr SymbolRow kSymbols[] = {
    {"$", "USD AUD CAD NZD SGD HKD MXN ARS CLP COP TWD JMD TTD BZD UYU DOP BSD BBD BMD BND FJD GYD KYD LRD NAD SBD "
          "SRD XCD"},
    {"US$", "USD"},
    {"C$", "CAD NIO"},
    {"CA$", "CAD"},
    {"A$", "AUD"},
    {"AU$", "AUD"},
    {"NZ$", "NZD"},
    {"HK$", "HKD"},
    {"S$", "SGD"},
    {"NT$", "TWD"},
    {"MX$", "MXN"},
    {"R$", "BRL"},
    {"RD$", "DOP"},
    {"€", "EUR"},
    {"£", "GBP"},
    {"¥", "JPY CNY"},
    {"￥", "JPY CNY"},
    {"円", "JPY"},
    {"元", "CNY"},
    {"₹", "INR"},
    {"₩", "KRW"},
    {"₽", "RUB"},
    {"руб.", "RUB"},
    {"₺", "TRY"},
    {"₪", "ILS"},
    {"₫", "VND"},
    {"₴", "UAH"},
    {"грн.", "UAH"},
    {"₦", "NGN"},
    {"₱", "PHP"},
    {"฿", "THB"},
    {"₸", "KZT"},
    {"₼", "AZN"},
    {"₾", "GEL"},
    {"₡", "CRC"},
    {"₲", "PYG"},
    {"₭", "LAK"},
    {"₮", "MNT"},
    {"₵", "GHS"},
    {"৳", "BDT"},
    {"zł", "PLN"},
    {"Kč", "CZK"},
    {"Ft", "HUF"},
    {"lei", "RON"},
    {"лв", "BGN"},
    {"лв.", "BGN"},
    {"RM", "MYR"},
    {"Rp", "IDR"},
    {"R", "ZAR"},
    {"kr", "DKK NOK SEK ISK"},
    {"kr.", "DKK NOK SEK ISK"},
    {"Rs", "INR PKR LKR NPR"},
    {"Rs.", "INR PKR LKR NPR"},
};
static_assert(kUnsureCurrency + std::size(kSymbols) < kUnnamedCurrency, "a shared symbol's row must fit an unsure code");

// The locales whose currency picks one of a shared symbol's: a Windows
// locale id (language and country), the country's ISO 3166 code, and its
// currency.
struct LocaleRow {
  std::uint16_t lcid;
  std::string_view country;
  std::string_view currency;
};

constexpr LocaleRow kLocales[] = {
    {0x0409, "US", "USD"}, {0x540A, "US", "USD"}, {0x500A, "PR", "USD"}, {0x300A, "EC", "USD"},
    {0x440A, "SV", "USD"}, {0x0C09, "AU", "AUD"}, {0x1009, "CA", "CAD"}, {0x0C0C, "CA", "CAD"},
    {0x1409, "NZ", "NZD"}, {0x4809, "SG", "SGD"}, {0x1004, "SG", "SGD"}, {0x3C09, "HK", "HKD"},
    {0x0C04, "HK", "HKD"}, {0x080A, "MX", "MXN"}, {0x2C0A, "AR", "ARS"}, {0x340A, "CL", "CLP"},
    {0x240A, "CO", "COP"}, {0x0404, "TW", "TWD"}, {0x2009, "JM", "JMD"}, {0x2C09, "TT", "TTD"},
    {0x2809, "BZ", "BZD"}, {0x380A, "UY", "UYU"}, {0x1C0A, "DO", "DOP"}, {0x4C0A, "NI", "NIO"},
    {0x0411, "JP", "JPY"}, {0x0804, "CN", "CNY"}, {0x0406, "DK", "DKK"}, {0x0438, "FO", "DKK"},
    {0x0414, "NO", "NOK"}, {0x0814, "NO", "NOK"}, {0x041D, "SE", "SEK"}, {0x040F, "IS", "ISK"},
    {0x4009, "IN", "INR"}, {0x0439, "IN", "INR"}, {0x0420, "PK", "PKR"}, {0x045B, "LK", "LKR"},
    {0x0461, "NP", "NPR"},
};

// A format showing two currencies, and a marker no currency has.
constexpr std::uint16_t kTwoCurrencies = 0xFFFE;
constexpr std::uint16_t kUnknownSymbol = 0xFFFF;

// Spaces around a symbol, a no-break space too, are only spacing.
std::string_view trimmed(std::string_view text) {
  for (;;) {
    if (text.starts_with(' ')) text.remove_prefix(1);
    else if (text.starts_with("\u00A0")) text.remove_prefix(2);
    else break;
  }
  for (;;) {
    if (text.ends_with(' ')) text.remove_suffix(1);
    else if (text.ends_with("\u00A0")) text.remove_suffix(2);
    else break;
  }
  return text;
}

bool is_code(std::string_view text) {
  if (text.size() != 3) return false;
  for (const char c : text)
    if (c < 'A' || c > 'Z') return false;
  return values::find_currency(text).has_value();
}

// Whether `codes` (space-separated) holds the packed code `code`.
bool holds(std::string_view codes, std::uint16_t code) {
  for (std::size_t at = 0; at < codes.size(); at += 4)
    if (pack_code(codes.substr(at, 3)) == code) return true;
  return false;
}

}  // namespace

std::string unsure_currency_problem(std::uint16_t code) {
  std::string shows;
  std::string_view example = "EUR";
  if (code == kUnknownSymbol) {
    shows = "a currency the language has no code for";
  } else if (code == kTwoCurrencies) {
    shows = "more than one currency";
  } else if (code == kUnnamedCurrency) {
    shows = "money without naming its currency";
  } else {
    const SymbolRow& row = kSymbols[code - kUnsureCurrency];
    std::string codes(row.codes);
    for (std::size_t at = 3; at < codes.size(); at += 5) codes.replace(at, 1, ", ");
    shows = fmt::format("\"{}\", which stands for more than one currency ({})", row.symbol, codes);
    example = row.codes.substr(0, 3);
  }
  return fmt::format("its format shows {}; load the column as decimal and multiply it by the currency you mean, "
                     "e.g. by 1 {}.",
                     shows, example);
}

void ShownCurrency::add(std::string_view text, bool marker) {
  text = trimmed(text);
  if (text.empty()) return;
  if (is_code(text)) {
    pieces_.push_back(Piece{pack_code(text), -1});
    return;
  }
  for (std::size_t i = 0; i < std::size(kSymbols); ++i) {
    if (kSymbols[i].symbol != text) continue;
    if (kSymbols[i].codes.size() == 3)
      pieces_.push_back(Piece{pack_code(kSymbols[i].codes), -1});
    else
      pieces_.push_back(Piece{0, static_cast<std::int16_t>(i)});
    return;
  }
  // Text that names no currency is only text; a marker says a currency is
  // shown, one the language doesn't know.
  if (marker) unknown_ = true;
}

void ShownCurrency::marker(std::string_view symbol) { add(symbol, true); }
void ShownCurrency::literal(std::string_view text) { add(text, false); }

void ShownCurrency::locale_id(std::uint32_t lcid) {
  if (locale_ != 0) return;
  for (const LocaleRow& row : kLocales)
    if (row.lcid == (lcid & 0xFFFF)) {
      locale_ = pack_code(row.currency);
      return;
    }
}

void ShownCurrency::country(std::string_view code) {
  if (locale_ != 0) return;
  for (const LocaleRow& row : kLocales)
    if (row.country == code) {
      locale_ = pack_code(row.currency);
      return;
    }
}

std::uint16_t ShownCurrency::code() const {
  if (unknown_) return kUnknownSymbol;
  std::uint16_t found = 0;
  for (const Piece& piece : pieces_) {
    std::uint16_t code = piece.code;
    if (piece.symbol >= 0) {
      const std::string_view codes = kSymbols[piece.symbol].codes;
      if (locale_ != 0 && holds(codes, locale_))
        code = locale_;
      else if (kSymbols[piece.symbol].symbol == "$")
        code = pack_code(codes.substr(0, 3));
      else
        return static_cast<std::uint16_t>(kUnsureCurrency + piece.symbol);
    }
    if (found != 0 && found != code) return kTwoCurrencies;
    found = code;
  }
  return found;
}

}  // namespace zelk::tabular
