#pragma once
// The transcendental functions play uses, written out in IEEE arithmetic
// alone (no fused multiply-add, sqrt the only library call), so a run gives
// the same bits on every platform: glibc on the desktop and the browser's
// libc differ in the last bit of sinf, atan2f and others, and a replay of a
// desktop run drifted in the browser within four seconds. Each works in
// double and is good to a few units in the last place of a double; the float
// forms round that once.
namespace engine::portable {

double Sin(double x);
double Cos(double x);
double Atan2(double y, double x);
double Asin(double x);  // x in [-1, 1]
double Acos(double x);  // x in [-1, 1]
double Log(double x);   // x > 0; -inf at 0, NaN below
double Exp(double x);
double Pow(double base, double exponent);  // base >= 0

inline float Sin(float x) { return static_cast<float>(Sin(static_cast<double>(x))); }
inline float Cos(float x) { return static_cast<float>(Cos(static_cast<double>(x))); }
inline float Atan2(float y, float x) { return static_cast<float>(Atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float Asin(float x) { return static_cast<float>(Asin(static_cast<double>(x))); }
inline float Acos(float x) { return static_cast<float>(Acos(static_cast<double>(x))); }
inline float Log(float x) { return static_cast<float>(Log(static_cast<double>(x))); }
inline float Exp(float x) { return static_cast<float>(Exp(static_cast<double>(x))); }
inline float Pow(float b, float e) { return static_cast<float>(Pow(static_cast<double>(b), static_cast<double>(e))); }

}  // namespace engine::portable
