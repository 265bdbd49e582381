#pragma once
// Tones switched off.

#include "machine/backend.h"

namespace qv {

class SilentTone final : public Tone {
public:
    void start(unsigned) override {}
    void stop() override {}
};

}  // namespace qv
