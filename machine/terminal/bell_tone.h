#pragma once
// Where there is no speaker to drive: one terminal bell for each tone.

#include "machine/backend.h"

namespace qv {

class BellTone final : public Tone {
public:
    void start(unsigned hz) override;
    void stop() override {}
};

}  // namespace qv
