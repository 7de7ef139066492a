// zentaro-cli: the program's core without a window, one subcommand per task.
#include "cli/cli_commands.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace {

// One subcommand: the name matched against the first argument, the function given the arguments
// after it, and the usage line shown in the general list and before Help.
struct TCommand {
    std::string_view Name;
    zentaro::cli::TCommandFunction Run;
    std::string_view Usage;
    std::string_view Help;  // what --help adds to the usage
};

// New subcommands live in their own source file and get one entry here.
constexpr TCommand Commands[] = {
    {"info", zentaro::cli::RunInfo, "info [--samples] SOUBOR",
     "Vypíše obsah záznamu (.mon) jako JSON.\n"
     "  --samples   i se všemi vzorky\n"},
    {"convert", zentaro::cli::RunConvert, "convert VSTUP VÝSTUP",
     "Načte záznam a zapíše jej v aktuálním formátu souboru. Výstup nesmí být\n"
     "vstupní soubor; odkaz se zachová a zapíše se soubor, na který vede.\n"},
    {"replay", zentaro::cli::RunReplay,
     "replay [--mode all|event|change] [--before-event S] [--after-event S] [--before-change S] [--after-change S]\n"
     "         [--start D] [--append-every S] [--final SOUBOR | --split daily|VELIKOST] ZÁZNAM_KOMUNIKACE VÝSTUP",
     "Prožene zachycené bajty přijímací cestou do záznamu a vypíše souhrn jako JSON.\n"
     "  --mode all|event|change   režim záznamu (výchozí all)\n"
     "  --before-event S, --after-event S, --before-change S, --after-change S\n"
     "                            sekundy záznamu kolem události a změny (10, 5, 5, 5)\n"
     "  --start D                 začátek záznamu jako datum OLE (výchozí 45658)\n"
     "  --append-every S          průběžně ukládá po S sekundách času záznamu (nejméně 0.001)\n"
     "  --final SOUBOR            nakonec uloží celý záznam i do SOUBORU\n"
     "  --split daily|VELIKOST    dělí záznam do souborů jako record (s --append-every)\n"},
    {"record", zentaro::cli::RunRecord,
     "record [--baud N] [--data-bits N] [--parity none|odd|even|mark|space] [--stop-bits 1|1.5|2]\n"
     "         [--flow none|software|hardware] [přepínače režimu jako replay] [--append-every S] [--seconds S]\n"
     "         [--overwrite | --continue] [--wait] [--split daily|VELIKOST|none] --port ZAŘÍZENÍ VÝSTUP",
     "Zaznamenává kartu na sériovém portu, dokud neuplyne --seconds nebo nepřijde\n"
     "Ctrl+C, SIGTERM či SIGHUP; pak záznam uloží a vypíše souhrn jako JSON.\n"
     "  --port ZAŘÍZENÍ     sériový port, např. /dev/ttyUSB0, nebo port na síti:\n"
     "                      rfc2217://POČÍTAČ:PORT (telnet s RFC 2217, např. ser2net)\n"
     "                      či tcp://POČÍTAČ:PORT (jen data, nastavení linky má server)\n"
     "  --baud N            rychlost (výchozí 9600)\n"
     "  --append-every S    průběžně ukládá po S sekundách (výchozí 60, nejméně 0.001)\n"
     "  --seconds S         délka záznamu\n"
     "  --overwrite         existující VÝSTUP nahradí novým záznamem\n"
     "  --continue          existující VÝSTUP načte a zaznamenává do něj dál\n"
     "  --wait              chybějící ZAŘÍZENÍ (či nedostupný server) čeká a zkouší je\n"
     "                      každou sekundu; stop během\n"
     "                      čekání skončí bez souboru, --seconds běží od otevření portu\n"
     "  --split daily       o půlnoci (místního času) soubor uzavře a zaznamenává dál\n"
     "                      do nového souboru vedle něj, pojmenovaného časem začátku\n"
     "  --split VELIKOST    totéž, jakmile soubor dosáhne velikosti, např. 100M, 2G\n"
     "                      (k, M, G po 1024; nejméně 4k); paměť zůstává stejná\n"
     "                      po měsíce záznamu; none: jeden soubor (výchozí)\n"
     "Existující VÝSTUP bez --overwrite či --continue se nikdy nepřepíše. Soubor je\n"
     "po dobu záznamu zamčený, druhý záznam do něj skončí chybou.\n"},
    {"export", zentaro::cli::RunExport,
     "export --format vcd|csv-samples|csv-events|csv-rides [--signals enabled|all] ZÁZNAM VÝSTUP",
     "Zapíše záznam (.mon) pro jiné programy: průběhy signálů pro prohlížeče\n"
     "průběhů (VCD), nebo tabulku vzorků, událostí či jízd (CSV, UTF-8).\n"
     "  --format F          vcd, csv-samples, csv-events nebo csv-rides\n"
     "  --signals enabled|all  jen zapnuté signály katalogu (výchozí), nebo všechny\n"
     "Výstup nesmí být vstupní soubor; odkaz se zachová a zapíše se soubor, na který vede.\n"},
    {"find", zentaro::cli::RunFind, "find [--json] PODMÍNKA SOUBOR|SLOŽKA...",
     "Hledá v záznamech (.mon) úseky, kde platí PODMÍNKA, a vypíše jeden řádek na\n"
     "nález: soubor, začátek, konec, trvání v sekundách a stanici na začátku (CSV).\n"
     "Složky prohledá i s podsložkami (soubory *.mon), na všech jádrech; výpis\n"
     "drží pořadí zadaných souborů, ve složce podle cesty.\n"
     "  --json              řádky JSON místo CSV\n"
     "Podmínka je táž jako v okně Hledat, např.\n"
     "  'Rychle = 1 and \"Dveřní doteky\" = 0 for >= 2 s'\n"
     "Poškozený soubor se prohledá, kam až se načte, a ohlásí se.\n"
     "Návratový kód: 0 nalezeno, 1 nic nenalezeno, 2 chybná podmínka nebo soubor,\n"
     "který nešel přečíst celý (ostatní se přesto prohledají a vypíší).\n"},
    {"simulate", zentaro::cli::RunSimulate,
     "simulate [--floors N] [--seed N] [--crc-errors PODÍL] [--drop-bytes PODÍL]\n"
     "         (--pty | --capture SOUBOR --seconds S)",
     "Simulátor karty: na pseudoterminálu (vypíše jeho zařízení a běží do Ctrl+C)\n"
     "nebo do záznamu komunikace o délce S sekund.\n"
     "  --floors N          počet stanic (výchozí 8)\n"
     "  --seed N            semínko náhody (výchozí 1)\n"
     "  --crc-errors PODÍL  podíl rámců s chybou CRC\n"
     "  --drop-bytes PODÍL  podíl ztracených bajtů\n"},
};

// Lists the usage line of each entry of Commands, in table order.
void PrintUsage(std::ostream& out)
{
    out << "použití:\n";
    for (const TCommand& command : Commands)
        out << "  zentaro-cli " << command.Usage << "\n";
    out << "Nápověda k příkazu: zentaro-cli PŘÍKAZ --help\n";
}

int Usage()
{
    PrintUsage(std::cerr);
    return zentaro::cli::ExitUsage;
}

// Matched as a whole argument, so "--helpme" is not a help request.
bool AsksForHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// Everything a command prints reaches its reader, or the command fails: a
// full disk or a closed pipe behind stdout must not pass for success. A failed
// write throws (see main), while errno still tells why.
int OutputFailed(std::string_view command, int error)
{
    // The flush at exit would throw again.
    std::cout.exceptions(std::ios::goodbit);
    // Written to standard error, which has no exceptions set, so this report cannot throw in turn.
    std::cerr << "zentaro-cli " << command << ": výstup nelze zapsat";
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << "\n";
    return zentaro::cli::ExitFailed;
}

}  // namespace

// Dispatches the first argument to the matching entry of Commands, and turns any failure to write
// standard output into ExitFailed through OutputFailed.
int main(int argc, char** argv)
{
    // Unsynchronised, std::cout keeps its own buffer, so a write failure may surface only at a
    // flush; the explicit flushes below bring that into the try blocks.
    std::ios::sync_with_stdio(false);
    // Past a file size limit a write then fails with EFBIG, and the failed
    // save puts the file back as it was, instead of the signal ending the
    // process with the file cut inside a record.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a subcommand the general usage goes to standard error with ExitUsage.
    if (argc < 2)
        return Usage();
    // From here on a stream error on standard output throws std::ios_base::failure; it is set
    // after the argc check and before any command writes.
    std::cout.exceptions(std::ios::badbit);
    // --help or -h as the first argument prints the general usage to standard output and succeeds;
    // a failed write still ends in OutputFailed.
    if (AsksForHelp(argv[1])) {
        try {
            PrintUsage(std::cout);
            std::cout.flush();
            return zentaro::cli::ExitOk;
        } catch (const std::ios_base::failure&) {
            return OutputFailed("--help", errno);
        }
    }
    // The first entry whose Name equals the first argument runs; no match falls through to the
    // error below.
    for (const TCommand& command : Commands) {
        if (command.Name != argv[1])
            continue;
        // The command sees only the arguments after its name.
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        try {
            // Any argument equal to --help or -h, at any position and even where an option expects
            // a value, prints this command's usage and Help instead of running it.
            if (std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return AsksForHelp(a); })) {
                std::cout << "použití: zentaro-cli " << command.Usage << "\n" << command.Help;
                std::cout.flush();
                return zentaro::cli::ExitOk;
            }
            int status;
            try {
                // The command's return value becomes the exit status, after the flush below has
                // succeeded.
                status = command.Run(arguments);
            } catch (const std::ios_base::failure&) {
                // std::ios_base::failure derives from std::exception, so it is caught first and
                // passed on to the outer handler, which reports it as an output failure rather
                // than a command error.
                throw;
            } catch (const std::exception& e) {
                // Any other exception a command lets escape is printed with the command name and
                // ends in ExitFailed.
                std::cerr << "zentaro-cli " << command.Name << ": " << e.what() << "\n";
                status = zentaro::cli::ExitFailed;
            }
            // Flushed before returning so that output still in the buffer fails here, inside the
            // try, and not unreported at exit.
            std::cout.flush();
            return status;
        } catch (const std::ios_base::failure&) {
            // errno is read right after the failed write; with errno 0 only the general message is
            // printed.
            return OutputFailed(command.Name, errno);
        }
    }
    // No entry matched: the unknown name and the general usage go to standard error.
    std::cerr << "zentaro-cli: neznámý příkaz " << argv[1] << "\n";
    return Usage();
}
