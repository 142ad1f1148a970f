#include "engine/PortableMath.h"

#include <cmath>
#include <limits>

namespace engine::portable {

namespace {

constexpr double kPi = 3.141592653589793238;
constexpr double kHalfPi = 1.5707963267948966192;
// π/2 in two parts (Cody and Waite): k · the first is exact for the k play reaches.
constexpr double kHalfPiHigh = 1.5707963267341256;
constexpr double kHalfPiLow = 6.0771005065061922e-11;
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Taylor series about 0 for |r| <= π/4: the terms left out are below 2^-60.
double SinSeries(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 11; ++n) {
        term = -term * r2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
double CosSeries(double r) {
    const double r2 = r * r;
    double term = 1, sum = 1;
    for (int n = 1; n <= 11; ++n) {
        term = -term * r2 / static_cast<double>((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// x = k · π/2 + r, |r| <= π/4 (about; the series hold a little beyond).
double Reduce(double x, long long& k) {
    const double q = std::nearbyint(x / kHalfPi);
    k = static_cast<long long>(q);
    return (x - q * kHalfPiHigh) - q * kHalfPiLow;
}

// atan for |x| <= 1: halve the angle twice (atan x = 2 atan(x / (1 + √(1 + x²))))
// to |x| <= tan(π/16), then the series, whose left-out terms are below 2^-60.
double AtanSmall(double x) {
    for (int i = 0; i < 2; ++i) x = x / (1 + std::sqrt(1 + x * x));
    const double x2 = x * x;
    double power = x, sum = x;
    for (int n = 1; n <= 13; ++n) {
        power *= -x2;
        sum += power / static_cast<double>(2 * n + 1);
    }
    return 4 * sum;
}

double Atan(double x) {
    if (std::isnan(x)) return x;
    if (std::fabs(x) <= 1) return AtanSmall(x);
    const double outer = x > 0 ? kHalfPi : -kHalfPi;
    return outer - AtanSmall(1 / x);
}

}  // namespace

double Sin(double x) {
    if (!std::isfinite(x)) return kNaN;
    long long k;
    const double r = Reduce(x, k);
    switch (k & 3) {
        case 0: return SinSeries(r);
        case 1: return CosSeries(r);
        case 2: return -SinSeries(r);
        default: return -CosSeries(r);
    }
}

double Cos(double x) {
    if (!std::isfinite(x)) return kNaN;
    long long k;
    const double r = Reduce(x, k);
    switch (k & 3) {
        case 0: return CosSeries(r);
        case 1: return -SinSeries(r);
        case 2: return -CosSeries(r);
        default: return SinSeries(r);
    }
}

double Atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    if (x == 0 && y == 0) return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : y;  // ±0 or ±π, as the library
    if (std::isinf(x) || std::isinf(y)) return std::atan2(y, x);  // exact corner values in every library
    if (std::fabs(x) >= std::fabs(y)) {
        const double a = Atan(y / x);
        if (x > 0) return a;
        return std::signbit(y) ? a - kPi : a + kPi;
    }
    const double a = Atan(x / y);
    return (y > 0 ? kHalfPi : -kHalfPi) - a;
}

double Asin(double x) {
    if (!(std::fabs(x) <= 1)) return kNaN;
    return Atan2(x, std::sqrt((1 - x) * (1 + x)));
}

double Acos(double x) {
    if (!(std::fabs(x) <= 1)) return kNaN;
    return Atan2(std::sqrt((1 - x) * (1 + x)), x);
}

double Log(double x) {
    if (std::isnan(x) || x < 0) return kNaN;
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    int e;
    double m = std::frexp(x, &e);  // exact: x = m · 2^e, m in [0.5, 1)
    if (m < 0.7071067811865476) {
        m *= 2;
        --e;
    }
    // log m = 2 atanh(s), s = (m − 1) / (m + 1), |s| < 0.172: left-out terms below 2^-60.
    const double s = (m - 1) / (m + 1), s2 = s * s;
    double power = s, sum = s;
    for (int n = 1; n <= 11; ++n) {
        power *= s2;
        sum += power / static_cast<double>(2 * n + 1);
    }
    return (2 * sum + e * kLn2Low) + e * kLn2High;
}

double Exp(double x) {
    if (std::isnan(x)) return x;
    if (x > 709.8) return std::numeric_limits<double>::infinity();
    if (x < -745.2) return 0;
    const double k = std::nearbyint(x / (kLn2High + kLn2Low));
    const double r = (x - k * kLn2High) - k * kLn2Low;  // |r| <= ln2 / 2
    double term = 1, sum = 1;
    for (int n = 1; n <= 18; ++n) {
        term = term * r / static_cast<double>(n);
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));  // exact
}

double Pow(double base, double exponent) {
    if (exponent == 0) return 1;
    if (std::isnan(base) || std::isnan(exponent) || base < 0) return kNaN;
    if (base == 0) return exponent > 0 ? 0 : std::numeric_limits<double>::infinity();
    if (base == 1) return 1;
    return Exp(exponent * Log(base));
}

}  // namespace engine::portable
