/*
 * rice_params.h - one parameter pair, set up once for every way that
 * answers a level of it (internal to the rice library).
 *
 * The cascade (search/rice_cascade.cpp) forms it once per call, or once
 * per group of levels, and hands it to each way it tries: the host's
 * floating-point mode is read here and nowhere else on that path, and the
 * walks share one zero prefix.  It belongs to one thread.  Each
 * way's domain is a function of it, defined once, in that way's file.
 */
#ifndef TESSARY_RICE_PARAMS_H
#define TESSARY_RICE_PARAMS_H

#include "density/rice_cheap_pdf.h"
#include "grid/rice_prefix.h"
#include "host/rice_fp_mode.h"

#include <cmath>

struct rice_params {
    double nu, sigma; /* as the caller gave them: rice_pdf takes them so */
    double anu, sd;   /* |nu|, |sigma| */
    double s2;        /* fl(sigma * sigma), as rice_pdf forms it */
    bool fp_default;  /* rice_fp_mode_default(): the IEEE default mode */
    bool cheap;       /* rice_cheap_domain: the cheap density applies */
    /* The zero prefix, found by the first walk that asks for it
     * (rice_params_prefix): a closed form that decides needs none. */
    mutable bool have_prefix;
    mutable rice_prefix prefix;
};

inline rice_params rice_params_of(double nu, double sigma) noexcept {
    return {nu,
            sigma,
            std::fabs(nu),
            std::fabs(sigma),
            sigma * sigma,
            rice_fp_mode_default(),
            rice_cheap_domain(nu, sigma),
            false,
            {}};
}

/* The pair's zero prefix (rice_zero_prefix), found once. */
inline const rice_prefix &rice_params_prefix(const rice_params &q) noexcept {
    if (!q.have_prefix) {
        q.prefix = rice_zero_prefix(q.nu, q.sigma);
        q.have_prefix = true;
    }
    return q.prefix;
}

/* A level the walks and the closed forms search for: positive and finite.
 * p <= 0 is decided before the first grid point, NaN and +inf never. */
inline bool rice_level_positive(double p) noexcept { return p > 0 && p < INFINITY; }

#endif
