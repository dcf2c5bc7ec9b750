// The one base of the errors that bad input causes (a scene, a record, a module file, an
// image, a command line), so that a program reports them all alike.
#pragma once

#include <stdexcept>
#include <string>

struct UserError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // What the user reads: the message, after its subject where it names one.
    virtual std::string Message() const { return what(); }
};

// A mistake in what the user asked for (an option, a value, a request of the studio's page):
// one line; glimmerhost exits with status 2.
struct UsageError : UserError {
    using UserError::UserError;
};
