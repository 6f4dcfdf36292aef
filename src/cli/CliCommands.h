#pragma once

struct CliOptions;
class CliOutput;

/** The commands of reflashor-cli, each returning its exit code. They run on the
    message thread, with the framework initialised and the HID platform chosen.
*/
namespace CliCommands
{
    int list (const CliOptions& options, CliOutput& output);
    int update (const CliOptions& options, CliOutput& output);
    int send (const CliOptions& options, CliOutput& output);
}
