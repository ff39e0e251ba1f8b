// The subcommands of kntool, the developer's tool for looking into and changing what the system
// stores. Each takes the arguments after its own name and answers the process exit status.
#pragma once

#include <string>
#include <vector>

int RunPrefsCommand(const std::vector<std::string>& args);
int RunStoreCommand(const std::vector<std::string>& args);
int RunRecordsCommand(const std::vector<std::string>& args);
int RunDemoCommand(const std::vector<std::string>& args);
int RunWebImagesCommand(const std::vector<std::string>& args);
int RunGatewayCommand(const std::vector<std::string>& args);
int RunFennickSampleCommand(const std::vector<std::string>& args);
int RunMailImportCommand(const std::vector<std::string>& args);
int RunImportCommand(const std::vector<std::string>& args);
int RunExportCommand(const std::vector<std::string>& args);
