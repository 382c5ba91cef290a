#pragma once
// How many frames an online match holds this player's input back. Every frame of delay is a frame
// of the remote input that arrives before it is needed instead of being guessed, so a delay near
// the one-way trip turns most rollbacks into nothing; the rollback the game hides well (a couple
// of frames) is left to prediction, so that a good connection plays with no delay at all.

namespace InputDelay {
// Frames of rollback that play without being noticed, taken off the delay.
constexpr int ToleratedRollback = 2;

// The delay, 0 to OnlineSettings::MaxDelay, for the longest round trip to the other players in
// ms (-1 when none was measured: no delay).
int forRoundTrip(int roundTripMs);
// The setting (OnlineSettings::inputDelay) when it is a number of frames, otherwise the choice for
// the round trip.
int choose(int setting, int roundTripMs);
} // namespace InputDelay
