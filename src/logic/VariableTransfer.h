// How a reference node moves values between its one pin and its variable: a getter brings its
// output up to date from the variable's embedded pin, a setter stores its input's value into
// the variable. Both act by the pin's data type; stores are silent (no change callback, no
// undo record, no cluster edit) and go through the clamping setters of the typed variables.
// Event variables never reach these: the reference node counts their triggers itself.
#pragma once

class VNodeInput;
class VNodeOutput;
class VVariable;

// False when there is no variable and the output is not an Integer output (an Integer output
// is unlinked then); true otherwise, also for a type that carries nothing.
bool CopyVariableToOutput(VNodeOutput* output, VVariable* variable);
// False when there is no variable; true otherwise.
bool CopyInputToVariable(VNodeInput* input, VVariable* variable);
