#pragma once

namespace vesko::test {

// The engine makes a few allocations once per process and keeps them until exit, out of the leak
// checker's sight (the available locales and the collation data, made on a page's first
// locale-aware call). Making them here, once, while the leak checker looks away, keeps them out
// of every report, so that the suppression list needs no rule for the engine's library, a rule
// that would also hide our own objects made from scripts (their allocation stacks pass through
// the engine's calls). Fixtures that start a script engine call it first; it does nothing in
// builds without the leak checker.
void makeEngineStatics();

} // namespace vesko::test
