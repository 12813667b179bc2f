/*
 * host_array.h - the test host's array, shared by its sources (internal to
 * the host; the gateways see only the opaque mxArray of mex.h).
 */
#ifndef TESSARY_HOST_ARRAY_H
#define TESSARY_HOST_ARRAY_H

#include <vector>

#if defined(_WIN32)
#define HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define HOST_EXPORT extern "C"
#endif

#define HOST_MAX_DIMS 6

/* Classes the host can hand a gateway.  The host keeps every array's
 * elements as doubles (the real parts); only a double array's are ever
 * read through mxGetPr. */
enum host_class {
    HOST_DOUBLE, HOST_SINGLE, HOST_INT32, HOST_UINT8, HOST_CHAR,
    HOST_LOGICAL, HOST_CELL, HOST_STRUCT
};

struct mxArray_tag {
    host_class cls;
    bool complex, sparse;
    int ndims;
    int dims[HOST_MAX_DIMS];
    std::vector<double> real;
};

/* Whether the truth-valued calls put garbage above their low byte. */
extern bool host_dirty_truths;

#endif
