#pragma once
// Declarations of the framework's types for headers that only name them, such as a plugin's
// `void build(framework::App&) const`. Include the full header where the type is used.

#include <cstdint>

namespace framework {

class App;
class World;
class Commands;
struct Entity;

template <class T>
class Res;
template <class T>
class ResMut;
template <class T>
class OptionalRes;
template <class T>
class Local;
template <class T>
struct In;
template <class T>
class EventReader;
template <class T>
class EventWriter;
template <class S>
class State;
template <class S>
class NextState;
template <class... Ts>
class Query;
template <class T>
struct With;
template <class T>
struct Without;
template <class T>
struct Changed;
template <class T>
struct Added;
template <class T>
class Mut;

}  // namespace framework
