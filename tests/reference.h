/*
 * reference.h - independent reference values, computed at test time with
 * Boost.Math (Debian's libboost-dev) in 50-digit binary floating point.
 */
#ifndef TESSARY_TESTS_REFERENCE_H
#define TESSARY_TESTS_REFERENCE_H

#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cmath>

using ref_real = boost::multiprecision::cpp_bin_float_50;

/* Rice density from Boost's cyl_bessel_i(0, z), with the exponentials
 * combined so that nothing overflows: the arguments are the exact doubles
 * given, carried in 50 digits. */
inline double ref_pdf(double x, double nu, double sigma) {
    const ref_real X = x, N = std::fabs(nu), S = sigma;
    const ref_real s2 = S * S;
    const ref_real z = N * X / s2;
    const ref_real i0e = boost::math::cyl_bessel_i(0, z) * exp(-z);
    const ref_real r = X - N;
    return static_cast<double>(X / s2 * exp(-(r * r) / (2 * s2)) * i0e);
}

/* Rice quantile from Boost's non-central chi-squared distribution: if R is
 * Rice(nu, sigma), (R/sigma)^2 is non-central chi-squared with 2 degrees of
 * freedom and noncentrality (nu/sigma)^2.  nu = 0 is the Rayleigh case,
 * sigma sqrt(-2 log(1 - p)). */
inline double ref_quantile(double p, double nu, double sigma) {
    const double s = std::fabs(sigma);
    const double lambda = (nu / s) * (nu / s);
    if (lambda == 0)
        return s * std::sqrt(-2 * std::log1p(-p));
    const boost::math::non_central_chi_squared dist(2, lambda);
    return s * std::sqrt(boost::math::quantile(dist, p));
}

#endif
