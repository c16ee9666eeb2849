// The currency table (ISO 4217 codes with their minor units) and the text of
// a currency code.
#include "engine/values/currency.h"

#include <algorithm>

#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

// Minor units are the decimal places of an amount in that currency.
constexpr CurrencyInfo kCurrencies[] = {
    {"AED", 2}, {"AFN", 2}, {"ALL", 2}, {"AMD", 2}, {"ANG", 2}, {"AOA", 2}, {"ARS", 2}, {"AUD", 2},
    {"AWG", 2}, {"AZN", 2}, {"BAM", 2}, {"BBD", 2}, {"BDT", 2}, {"BGN", 2}, {"BHD", 3}, {"BIF", 0},
    {"BMD", 2}, {"BND", 2}, {"BOB", 2}, {"BRL", 2}, {"BSD", 2}, {"BTN", 2}, {"BWP", 2}, {"BYN", 2},
    {"BZD", 2}, {"CAD", 2}, {"CDF", 2}, {"CHF", 2}, {"CLF", 4}, {"CLP", 0}, {"CNY", 2}, {"COP", 2},
    {"CRC", 2}, {"CUP", 2}, {"CVE", 2}, {"CZK", 2}, {"DJF", 0}, {"DKK", 2}, {"DOP", 2}, {"DZD", 2},
    {"EGP", 2}, {"ERN", 2}, {"ETB", 2}, {"EUR", 2}, {"FJD", 2}, {"FKP", 2}, {"GBP", 2}, {"GEL", 2},
    {"GHS", 2}, {"GIP", 2}, {"GMD", 2}, {"GNF", 0}, {"GTQ", 2}, {"GYD", 2}, {"HKD", 2}, {"HNL", 2},
    {"HTG", 2}, {"HUF", 2}, {"IDR", 2}, {"ILS", 2}, {"INR", 2}, {"IQD", 3}, {"IRR", 2}, {"ISK", 0},
    {"JMD", 2}, {"JOD", 3}, {"JPY", 0}, {"KES", 2}, {"KGS", 2}, {"KHR", 2}, {"KMF", 0}, {"KPW", 2},
    {"KRW", 0}, {"KWD", 3}, {"KYD", 2}, {"KZT", 2}, {"LAK", 2}, {"LBP", 2}, {"LKR", 2}, {"LRD", 2},
    {"LSL", 2}, {"LYD", 3}, {"MAD", 2}, {"MDL", 2}, {"MGA", 2}, {"MKD", 2}, {"MMK", 2}, {"MNT", 2},
    {"MOP", 2}, {"MRU", 2}, {"MUR", 2}, {"MVR", 2}, {"MWK", 2}, {"MXN", 2}, {"MYR", 2}, {"MZN", 2},
    {"NAD", 2}, {"NGN", 2}, {"NIO", 2}, {"NOK", 2}, {"NPR", 2}, {"NZD", 2}, {"OMR", 3}, {"PAB", 2},
    {"PEN", 2}, {"PGK", 2}, {"PHP", 2}, {"PKR", 2}, {"PLN", 2}, {"PYG", 0}, {"QAR", 2}, {"RON", 2},
    {"RSD", 2}, {"RUB", 2}, {"RWF", 0}, {"SAR", 2}, {"SBD", 2}, {"SCR", 2}, {"SDG", 2}, {"SEK", 2},
    {"SGD", 2}, {"SHP", 2}, {"SLE", 2}, {"SOS", 2}, {"SRD", 2}, {"SSP", 2}, {"STN", 2}, {"SVC", 2},
    {"SYP", 2}, {"SZL", 2}, {"THB", 2}, {"TJS", 2}, {"TMT", 2}, {"TND", 3}, {"TOP", 2}, {"TRY", 2},
    {"TTD", 2}, {"TWD", 2}, {"TZS", 2}, {"UAH", 2}, {"UGX", 0}, {"USD", 2}, {"UYU", 2}, {"UZS", 2},
    {"VES", 2}, {"VND", 0}, {"VUV", 0}, {"WST", 2}, {"XAF", 0}, {"XCD", 2}, {"XCG", 2}, {"XOF", 0},
    {"XPF", 0}, {"YER", 2}, {"ZAR", 2}, {"ZMW", 2}, {"ZWG", 2},
};
// The count matches the 157 that currency.h states, so adding or dropping a row stops the build
// until both are updated. It does not check the order, which find_currency depends on: keep new
// rows sorted by code.
static_assert(std::size(kCurrencies) == 157);

}  // namespace

CurrencyCode CurrencyCode::of(std::string_view three_letters) {
  // Starts as three zero bytes, so a shorter text leaves zeros at the end and a longer one is cut:
  // "EURO" gives the same code as "EUR". Nothing is looked up in the table.
  CurrencyCode code;
  for (size_t i = 0; i < code.bytes.size() && i < three_letters.size(); ++i)
    code.bytes[i] = static_cast<uint8_t>(three_letters[i]);
  return code;
}

std::string CurrencyCode::text() const {
  // The array has no terminator, so the view must be given its length.
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Cutting at three bytes can split a character: "a€" is four bytes long and loses the last one.
  if (!unicode::is_valid_utf8(raw)) return "???";
  return std::string(raw);
}

// constinit has the span set at compile time, so initialisers in other files can read it whatever
// order they run in.
constinit const std::span<const CurrencyInfo> CURRENCIES{kCurrencies};

std::optional<CurrencyInfo> find_currency(std::string_view code) {
  // Binary search for the first row whose code is not less than the wanted one.
  auto it = std::lower_bound(std::begin(kCurrencies), std::end(kCurrencies), code,
                             [](const CurrencyInfo& row, std::string_view c) { return row.code < c; });
  // That row need not be a match: "EUX" lands on "FJD", and "eur" sorts after the capitals and
  // lands on the end, which must be tested before the row is read.
  if (it == std::end(kCurrencies) || it->code != code) return std::nullopt;
  return *it;
}

}  // namespace zelk::values
