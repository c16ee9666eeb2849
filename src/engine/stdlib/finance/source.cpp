// The finance module's text in the language: its documentation and three
// test blocks, which call the native members by their bare names. The
// blocks are parsed with the text but never run on import; the script cases
// under tests/scripts/stdlib/ hold the same expectations.
#include "engine/stdlib/finance/finance.h"

namespace zelk::stdlib::finance {

namespace {

constexpr std::string_view kSource = R"zelk(//! Time-value-of-money functions for loans, cash flows and depreciation.
//! Every function is native; the tests below are written in the language.
//! `rate` is a rate per period written as a plain decimal (`0.08`, not `8%`);
//! a percent value converts with `8%::DECIMAL`.
//! A payment is the positive amount owed, and a list of cash flows starts now.
//!
//! import "finance" as finance

test "time value of money" do
  expect fv(0.1, 2, 100.0) == 121.0
  expect pv(0.1, 2, 121.0) == 100.0
  expect npv(0.1, array(-100.0, 110.0)) == 0.0
end

test "pmt amortizes, with or without interest" do
  expect pmt(0.0, 4, 100.0) == 25.0
  expect round(pmt(0.05, 12, 1000.0), 2) == 112.83
end

test "a payment splits into interest and principal" do
  expect round(ipmt(0.01, 1, 12, 1000.0) + ppmt(0.01, 1, 12, 1000.0), 10) == round(pmt(0.01, 12, 1000.0), 10)
end

)zelk";

}  // namespace

std::string_view source() { return kSource; }

}  // namespace zelk::stdlib::finance
