/*
 * Runs the session: it selects a port, then reads the part's registers in turn and serves keys
 * until a quit or a stop. The outer loop redraws the whole screen on each restart, the middle one
 * serves one key at a time, and the polling loop checks the link before each register read. Key
 * handling and the link-loss prompt steer these loops through done and restart.
 */
#include "control/polling.h"

#include "control/dispatch.h"
#include "control/prompt.h"
#include "control/startup.h"
#include "link/device.h"
#include "link/port.h"
#include "machine/dos.h"
#include "machine/stop.h"
#include "screen/displays.h"
#include "screen/layout.h"

namespace qv {

int comm_switch()
{
    static constexpr PromptLine lines[] = {
        {24, 10, "Communication to the QV7734 is off"},
        {15, 12, "(possible missing part or wrong parallel port number)"},
        {5, 14, "If part has been removed, then insert part and type 'c' to communicate"},
        {13, 16, "If wrong port, type 's' to select new parallel port number"},
        {25, 18, "Otherwise, press 'q' to quit"},
    };
    return show_prompt(lines, "cCsSqQ");
}

int run_polling_loop(int argc, char** argv)
{
    // Lives outside the restart loop, so the cursor returns to the same cell after a redraw.
    int op = cell_start;
    int done = 0;
    int restart = 0;
    int loop = 0;
    int first = 0;
    int temp_old = 0, temp_new = 0;
    int config_old = 0, config_new = 0;
    // A key typed ahead can reach a change before the first read: the
    // change then reads the register first, never starting from these 0s.
    int th_old = 0, th_new = 0;
    int tl_old = 0, tl_new = 0;
    signed char comm_val;
    signed char c;

    delay(0);
    save_screen();
    // Only the first character counts: "12" passes '1', and no argument passes 0.
    c = comm_port(argc >= 2 ? static_cast<signed char>(argv[1][0]) : 0);
    if (c == -1) {
        terminate();
        return 0;
    }

    do {
        restart = 0;
        // Forces each display to be drawn once on the new screen: a first temperature of 0 equals
        // temp_old but is still shown. It is cleared only after the fourth read.
        first = 1;
        loop = 0;
        set_up_screen();
        draw_cursor(op, 1);

        for (;;) {
            // A request to end (a signal, a hang-up) leaves as `done` does.
            while (!kbhit() && !done && !restart && !stopping()) {
                // Each answer sets done or restart, so the prompt is not repeated here and the
                // screen it cleared is redrawn or left.
                while (!check_port() && !done && !restart && !stopping()) {
                    comm_val = static_cast<signed char>(comm_switch());
                    if (comm_val == 'q' || comm_val == 'Q') {
                        done = 1;
                    } else if (comm_val == 's' || comm_val == 'S') {
                        if (comm_port(0) == -1) {
                            terminate();
                            return 0;
                        }
                        restart = 1;
                    } else {
                        reconnect_port();
                        restart = 1;
                    }
                }
                if (done || restart || stopping())
                    break;

                // One register per pass: loop runs 1 to 4 and reads registers 3, 2, 0 and 1. A key
                // in between leaves the count alone, so polling resumes with the next register.
                switch (++loop) {
                case 1:
                    temp_new = read_val(3, temp_old);
                    if (temp_new != temp_old || first) {
                        temp_old = temp_new;
                        thermometer(temp_old);
                    }
                    break;
                case 2:
                    config_new = read_val(2, config_old);
                    if (config_new != config_old || first) {
                        config_old = config_new;
                        configuration(config_old);
                        draw_cursor(op, 1);
                    }
                    break;
                case 3:
                    th_new = read_val(0, th_old);
                    if (th_new != th_old || first) {
                        th_old = th_new;
                        thermostat(0, th_old);
                        draw_cursor(op, 1);
                    }
                    break;
                default:
                    tl_new = read_val(1, tl_old);
                    if (tl_new != tl_old || first) {
                        tl_old = tl_new;
                        thermostat(1, tl_old);
                        draw_cursor(op, 1);
                    }
                    loop = 0;
                    first = 0;
                    break;
                }
            }
            if (done || restart || stopping())
                break;
            // An edit can reach th_new and tl_new but not th_old and tl_old, so the next read is
            // still compared with the value last polled.
            perform_op(&op, &th_new, &tl_new, &config_old, &config_new, &done, &restart);
            if (done || restart)
                break;
        }
    } while (!done && !stopping());

    terminate();
    return 0;
}

}  // namespace qv
