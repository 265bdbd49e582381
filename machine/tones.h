#pragma once
// The program's two acknowledgement tones, on the speaker service.

namespace qv {

void beep_good();  // high tone: a command or register change was sent
void beep_bad();   // low tone: a key was refused

}  // namespace qv
