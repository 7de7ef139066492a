// zentaro-cli: the program's core without a window, one subcommand per task.
#include "cli/cli_commands.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace {

struct TCommand {
    std::string_view Name;
    zentaro::cli::TCommandFunction Run;
    std::string_view Usage;
};

// New subcommands live in their own source file and get one line here.
constexpr TCommand Commands[] = {
    {"info", zentaro::cli::RunInfo, "info [--samples] SOUBOR"},
    {"convert", zentaro::cli::RunConvert, "convert VSTUP VÝSTUP"},
    {"replay", zentaro::cli::RunReplay,
     "replay [--mode all|event|change] [--before-event S] [--after-event S] [--before-change S] [--after-change S]\n"
     "         [--start D] [--append-every S] [--final SOUBOR] ZÁZNAM_KOMUNIKACE VÝSTUP"},
    {"record", zentaro::cli::RunRecord,
     "record [--baud N] [--data-bits N] [--parity none|odd|even|mark|space] [--stop-bits 1|1.5|2]\n"
     "         [--flow none|software|hardware] [přepínače režimu jako replay] [--append-every S] [--seconds S]\n"
     "         --port ZAŘÍZENÍ VÝSTUP"},
    {"simulate", zentaro::cli::RunSimulate,
     "simulate [--floors N] [--seed N] [--crc-errors PODÍL] [--drop-bytes PODÍL]\n"
     "         (--pty | --capture SOUBOR --seconds S)"},
};

int Usage()
{
    std::cerr << "použití:\n";
    for (const TCommand& command : Commands)
        std::cerr << "  zentaro-cli " << command.Usage << "\n";
    return zentaro::cli::ExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc < 2)
        return Usage();
    for (const TCommand& command : Commands) {
        if (command.Name == argv[1]) {
            try {
                return command.Run(std::vector<std::string>(argv + 2, argv + argc));
            } catch (const std::exception& e) {
                std::cerr << "zentaro-cli " << command.Name << ": " << e.what() << "\n";
                return zentaro::cli::ExitFailed;
            }
        }
    }
    std::cerr << "zentaro-cli: neznámý příkaz " << argv[1] << "\n";
    return Usage();
}
