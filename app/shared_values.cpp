/*
 * Keeps one static SharedValues object; resetting assigns in place, so references from shared()
 * stay valid.
 */
#include "app/shared_values.h"

namespace {
SharedValues g_shared;
}

SharedValues& shared()
{
    return g_shared;
}

void reset_shared()
{
    g_shared = SharedValues{};
}
