// libpq, the PostgreSQL client library, loaded when the first PostgreSQL
// session opens: a program that never talks to a server does not map it,
// nor the Kerberos, LDAP and TLS libraries it brings along.
#pragma once

#include <libpq-fe.h>

namespace vxData {

// The functions of libpq the PostgreSQL backend calls, by their own names.
#define VX_LIBPQ_FUNCTIONS(X)                                                                                          \
  X(PQcancel) X(PQclear) X(PQcmdTuples) X(PQconnectdbParams) X(PQconsumeInput) X(PQenterPipelineMode)                 \
  X(PQerrorMessage) X(PQexitPipelineMode) X(PQfinish) X(PQflush) X(PQfname) X(PQfreeCancel) X(PQftype)                \
  X(PQgetCancel) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQisBusy) X(PQnfields) X(PQnparams)     \
  X(PQntuples) X(PQparamtype) X(PQpipelineSync) X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus)       \
  X(PQsendDescribePrepared) X(PQsendPrepare) X(PQsendQuery) X(PQsendQueryParams) X(PQsendQueryPrepared)               \
  X(PQsetSingleRowMode) X(PQsetnonblocking) X(PQsocket) X(PQstatus) X(PQtransactionStatus)

struct TLibPq {
#define VX_LIBPQ_MEMBER(Name) decltype(&::Name) Name = nullptr;
  VX_LIBPQ_FUNCTIONS(VX_LIBPQ_MEMBER)
#undef VX_LIBPQ_MEMBER
};

// The library's file as the dynamic loader finds it.
inline constexpr char16_t LibPqFile[] = u"libpq.so.5";

// libpq's functions, the library loaded on the first call (and kept until
// the process ends). EDatabaseError "the PostgreSQL client library cannot be
// used (reason)" when it is missing or lacks a function; a later call tries
// again.
const TLibPq& LibPq();

}  // namespace vxData
