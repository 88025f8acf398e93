// Subcommands of `tallivor-scenario`. Each gets the arguments after its own
// name and returns the process exit code: 0 on success, 1 on a failure that it
// has reported on standard error, 2 for wrong usage.
#pragma once

int CmdDump(int argc, char** argv);    // dump FILE
int CmdPack(int argc, char** argv);    // pack SCENE.iv OUT.bin [--name NAME]
int CmdUnpack(int argc, char** argv);  // unpack FILE.bin LIST OUT.iv
int CmdBuild(int argc, char** argv);   // build
int CmdVerify(int argc, char** argv);  // verify FILE
