// Small helpers shared by the subcommands of tallivor-scenario.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SoError;

// Reads the whole file `path` into `bytes`; false, with the system's reason
// in `reason`, when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& reason);

// A Coin error handler that keeps the first line of each message in the
// std::vector<std::string> passed as `data`, for one report.
void CollectCoinMessage(const SoError* error, void* data);
