// Which currency a number's format shows, told from the pieces of the format
// a workbook reader meets: a currency marker (the X of "[$X-L]" in a format
// code, an ods style's currency symbol, an ods cell's own currency), text the
// format shows as it is ("£", "EUR "), and a locale (the L of "[$X-L]", an
// ods style's country).
//
// A piece names a currency by its code (EUR, CHF), or by a symbol that names
// one currency (€, £, ₹) or that several share ($, ¥, kr), which the
// format's locale then picks among: "$" alone is the US dollar, as the
// language reads it, and the others stay unsure without a locale of theirs.
// A marker no currency has, and a format showing two currencies, are unsure
// too: a load names such a cell rather than read it in a currency it can't
// tell for sure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::tabular {

// Cell codes from here up are unsure: what the format shows is no one
// currency (a packed code is below 26^3 + 1).
inline constexpr std::uint16_t kUnsureCurrency = 0xF000;
inline constexpr bool is_unsure_currency(std::uint16_t code) { return code >= kUnsureCurrency; }
// The unsure code of a cell that is money by its kind but names no currency
// (an ods currency cell without one).
inline constexpr std::uint16_t kUnnamedCurrency = 0xFFFD;

// What a load says of a money cell with an unsure code: what its format
// shows (a symbol and the currencies it stands for, a symbol the language
// knows no currency of, two currencies, or none named) and how to load it.
std::string unsure_currency_problem(std::uint16_t code);

class ShownCurrency {
 public:
  // The X of "[$X-L]" (spaces around it allowed), or an ods currency: a
  // code or a symbol; an empty one shows nothing, and one that is neither
  // is a currency the language doesn't know.
  void marker(std::string_view symbol);
  // Text the format shows as it is: a code or a symbol names its currency,
  // and any other text (a unit, a word) shows none.
  void literal(std::string_view text);
  // The format's locale: a Windows locale id (only its low 16 bits name the
  // language and country), or an ISO 3166 country code.
  void locale_id(std::uint32_t lcid);
  void country(std::string_view code);

  // 0 when the format shows no currency, else the packed code of the one it
  // shows, or an unsure code (is_unsure_currency).
  std::uint16_t code() const;

 private:
  struct Piece {
    std::uint16_t code;    // packed, when `symbol` is none
    std::int16_t symbol;   // a shared symbol's row, or -1
  };
  void add(std::string_view text, bool marker);

  std::vector<Piece> pieces_;
  bool unknown_ = false;         // a marker no currency has
  std::uint16_t locale_ = 0;     // the packed code of the locale's currency, or 0
};

}  // namespace zelk::tabular
