#pragma once
#include <QString>

// How the online check ended, in the four kinds the front ends name.
enum class ECheckOutcome {
    Ok,              // a version file with a usable updater version was read
    Unreachable,     // no answer: no connection, name, TLS, time-out or a refused address
    NotAVersionFile, // an answer, but no version file in it
    TooLarge,        // an answer over kMaxVersionFileBytes
};

// The step at which the check ended, one finer than the outcome.
enum class ECheckStep {
    NotFinished,     // nothing to report yet (the check is still running, or was stopped)
    AddressRefused,  // the address is not an https address: nothing was asked for
    NetworkError,    // no connection, no such host, TLS refused, or the transfer broke off
    TimedOut,        // no complete answer within the fetch limit
    RedirectRefused, // the server sent the request on to an address that is not https
    TooLarge,        // the body is over the size limit
    UnknownEncoding, // the XML declaration names an encoding that is not read
    Undecodable,     // the bytes are not text in their encoding
    NotXml,          // the text does not load as XML
    InternalSubset,  // a document type declaration with an internal subset: refused
    NoUsableVersion, // no "Program_Version" above 0 and below 10
    VersionRead,     // done: a usable "Program_Version" was read
};

// What the check found out about itself, beside the values it read.
struct SCheckReport {
    ECheckStep step = ECheckStep::NotFinished;
    int httpStatus = 0; // the status of the answer; 0 when there was none
    // Shown to the user only, as it came: the network layer's description of its failure, the
    // encoding's name, or the XML reader's message.
    QString subject;
};

ECheckOutcome OutcomeOf(ECheckStep step);
