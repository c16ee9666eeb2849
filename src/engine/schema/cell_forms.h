// The number forms a cell text may take that column inference accepts and
// the table builder reads directly: a plain decimal literal, a percent
// ("12.5%") and a tonnage ("12.5 t"). Inference (files/inference/) tests
// cells with the same functions, so the two never disagree.
#pragma once

#include <string_view>

namespace zelk::table_workbench {

// An optional "-", then digits and points (an exponent allowed), reading as
// a decimal; with `exact`, one that reads without rounding (not "1e-30",
// which a decimal holds only as zero) and is not the largest magnitude,
// which stands for infinity (79228162514264337593543950335 is ∞).
bool is_decimal_literal(std::string_view text, bool exact = false);

// A decimal literal followed directly by "%": "12 %" is text.
bool fits_percent(std::string_view cell);

// A decimal literal, optional white space, then "t".
bool fits_tonnage(std::string_view cell);

}  // namespace zelk::table_workbench
