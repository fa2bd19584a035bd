#pragma once
// The reason an operation at a boundary (file, database, archive, TLS) did not succeed.
#include <string>

struct Failure {
    std::string message;
};
