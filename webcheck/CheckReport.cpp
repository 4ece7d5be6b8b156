/*
 * Folds each check step into one of the four outcomes the front ends name.
 */
#include "webcheck/CheckReport.h"

ECheckOutcome OutcomeOf(ECheckStep step)
{
    switch (step) {
    case ECheckStep::VersionRead:
        return ECheckOutcome::Ok;
    case ECheckStep::TooLarge:
        return ECheckOutcome::TooLarge;
    case ECheckStep::UnknownEncoding:
    case ECheckStep::Undecodable:
    case ECheckStep::NotXml:
    case ECheckStep::InternalSubset:
    case ECheckStep::NoUsableVersion:
        return ECheckOutcome::NotAVersionFile;
    case ECheckStep::NotFinished: // a check without an answer by the time it is asked about
    case ECheckStep::AddressRefused:
    case ECheckStep::NetworkError:
    case ECheckStep::TimedOut:
    case ECheckStep::RedirectRefused:
        // Steps without an answer leave the switch here; the return below also catches a value
        // outside the listed steps.
        break;
    }
    return ECheckOutcome::Unreachable;
}
