// Fixed-width unsigned integers of N 64-bit limbs: the exact intermediates of
// the decimal type (aligned sums, full products, scaled dividends, powers) and
// the mantissas of its fixed-point function evaluation. Internal to the value
// model; every operation is unsigned, so wrapping is defined behaviour.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace zelk::values::wide {

using u128 = unsigned __int128;

// (hi * 2^64 + lo) / d with hi < d, so the quotient fits in 64 bits: a
// single hardware division on x86-64 (the generic 128-bit division is a
// library call several times slower).
constexpr uint64_t div_2by1(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    uint64_t q, r;
    __asm__("divq %[d]" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), [d] "rm"(d));
    rem = r;
    return q;
  }
#endif
  const u128 n = (u128(hi) << 64) | lo;
  rem = uint64_t(n % d);
  return uint64_t(n / d);
}

template <int N>
struct UInt {
  static_assert(N >= 2);
  std::array<uint64_t, N> limb{};  // least significant first

  static constexpr UInt from(u128 v) {
    UInt r;
    r.limb[0] = uint64_t(v);
    r.limb[1] = uint64_t(v >> 64);
    return r;
  }
  // The low limbs of a narrower or wider number; the caller knows it fits.
  template <int M>
  static constexpr UInt from(const UInt<M>& o) {
    UInt r;
    for (int i = 0; i < (M < N ? M : N); ++i) r.limb[i] = o.limb[i];
    return r;
  }

  constexpr bool is_zero() const {
    for (uint64_t l : limb)
      if (l) return false;
    return true;
  }
  constexpr int used_limbs() const {
    int n = N;
    while (n > 0 && limb[n - 1] == 0) --n;
    return n;
  }
  constexpr int bit_length() const {
    int n = used_limbs();
    return n == 0 ? 0 : 64 * (n - 1) + (64 - std::countl_zero(limb[n - 1]));
  }
  constexpr bool fits_u128() const {
    for (int i = 2; i < N; ++i)
      if (limb[i]) return false;
    return true;
  }
  constexpr u128 low128() const { return (u128(limb[1]) << 64) | limb[0]; }
  constexpr bool bit(int i) const { return (limb[i / 64] >> (i % 64)) & 1; }

  // this = this * m + add; returns the limb carried out of the top.
  constexpr uint64_t mul_small(uint64_t m, uint64_t add = 0) {
    uint64_t carry = add;
    for (auto& l : limb) {
      u128 p = u128(l) * m + carry;
      l = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
    return carry;
  }
  // this /= d (d > 0); returns the remainder.
  constexpr uint64_t div_small(uint64_t d) {
    uint64_t rem = 0;
    for (int i = used_limbs() - 1; i >= 0; --i) limb[i] = div_2by1(rem, limb[i], d, rem);
    return rem;
  }
  // this += o; returns the carry out of the top.
  constexpr bool add(const UInt& o) {
    uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
      u128 s = u128(limb[i]) + o.limb[i] + carry;
      limb[i] = uint64_t(s);
      carry = uint64_t(s >> 64);
    }
    return carry != 0;
  }
  // this -= o; returns the borrow out of the top.
  constexpr bool sub(const UInt& o) {
    uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
      uint64_t a = limb[i], b = o.limb[i];
      uint64_t d = a - b - borrow;
      borrow = (a < b) || (a - b < borrow);
      limb[i] = d;
    }
    return borrow != 0;
  }
  constexpr void shl(int bits) {
    if (bits <= 0) return;
    int whole = bits / 64, part = bits % 64;
    for (int i = N - 1; i >= 0; --i) {
      uint64_t hi = i - whole >= 0 ? limb[i - whole] : 0;
      uint64_t lo = i - whole - 1 >= 0 ? limb[i - whole - 1] : 0;
      limb[i] = part ? (hi << part) | (lo >> (64 - part)) : hi;
    }
  }
  constexpr void shr(int bits) {
    if (bits <= 0) return;
    int whole = bits / 64, part = bits % 64;
    for (int i = 0; i < N; ++i) {
      uint64_t lo = i + whole < N ? limb[i + whole] : 0;
      uint64_t hi = i + whole + 1 < N ? limb[i + whole + 1] : 0;
      limb[i] = part ? (lo >> part) | (hi << (64 - part)) : lo;
    }
  }
  constexpr int cmp(const UInt& o) const {
    for (int i = N - 1; i >= 0; --i)
      if (limb[i] != o.limb[i]) return limb[i] < o.limb[i] ? -1 : 1;
    return 0;
  }
  friend constexpr bool operator==(const UInt&, const UInt&) = default;
};

// The full product of an A-limb and a B-limb number.
template <int A, int B>
constexpr UInt<A + B> mul(const UInt<A>& a, const UInt<B>& b) {
  UInt<A + B> r;
  int na = a.used_limbs(), nb = b.used_limbs();
  for (int i = 0; i < na; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < nb; ++j) {
      u128 p = u128(a.limb[i]) * b.limb[j] + r.limb[i + j] + carry;
      r.limb[i + j] = uint64_t(p);
      carry = uint64_t(p >> 64);
    }
    r.limb[i + nb] = carry;
  }
  return r;
}

// Long division (Knuth's algorithm D on 64-bit digits): u = q * v + r with
// r < v. v must not be zero.
template <int N, int M>
constexpr void divmod(const UInt<N>& u, const UInt<M>& v, UInt<N>& q, UInt<M>& r) {
  q = UInt<N>();
  r = UInt<M>();
  const int n = v.used_limbs();
  const int m = u.used_limbs();
  if (n == 1) {
    UInt<N> t = u;
    r.limb[0] = t.div_small(v.limb[0]);
    q = t;
    return;
  }
  if (m < n) {
    r = UInt<M>::from(u);
    return;
  }
  const int s = std::countl_zero(v.limb[n - 1]);
  // Normalised divisor (top bit set) and dividend with one extra limb.
  std::array<uint64_t, M> vn{};
  for (int i = n - 1; i >= 0; --i)
    vn[i] = (v.limb[i] << s) | (s && i > 0 ? v.limb[i - 1] >> (64 - s) : 0);
  std::array<uint64_t, N + 1> un{};
  un[m] = s ? u.limb[m - 1] >> (64 - s) : 0;
  for (int i = m - 1; i >= 0; --i) un[i] = (u.limb[i] << s) | (s && i > 0 ? u.limb[i - 1] >> (64 - s) : 0);

  constexpr u128 kBase = u128(1) << 64;
  for (int j = m - n; j >= 0; --j) {
    u128 num = (u128(un[j + n]) << 64) | un[j + n - 1];
    u128 qhat = num / vn[n - 1];
    u128 rhat = num % vn[n - 1];
    while (qhat >= kBase || qhat * vn[n - 2] > ((rhat << 64) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= kBase) break;
    }
    // un[j..j+n] -= qhat * vn
    uint64_t borrow = 0, carry = 0;
    for (int i = 0; i < n; ++i) {
      u128 p = qhat * vn[i] + carry;
      carry = uint64_t(p >> 64);
      uint64_t plo = uint64_t(p);
      uint64_t t = un[i + j];
      un[i + j] = t - plo - borrow;
      borrow = (t < plo) || (t - plo < borrow);
    }
    uint64_t t = un[j + n];
    un[j + n] = t - carry - borrow;
    bool negative = (t < carry) || (t - carry < borrow);
    if (negative) {  // qhat was one too large: add the divisor back
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < n; ++i) {
        u128 sum = u128(un[i + j]) + vn[i] + c;
        un[i + j] = uint64_t(sum);
        c = uint64_t(sum >> 64);
      }
      un[j + n] += c;
    }
    if (j < N) q.limb[j] = uint64_t(qhat);
  }
  for (int i = 0; i < n && i < M; ++i)
    r.limb[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
}

// 10^k as an N-limb number (the caller keeps k small enough to fit).
template <int N>
constexpr UInt<N> pow10(int k) {
  UInt<N> r = UInt<N>::from(u128(1));
  constexpr uint64_t k10e19 = 10000000000000000000ull;
  for (; k >= 19; k -= 19) r.mul_small(k10e19);
  uint64_t rest = 1;
  for (; k > 0; --k) rest *= 10;
  r.mul_small(rest);
  return r;
}

}  // namespace zelk::values::wide
