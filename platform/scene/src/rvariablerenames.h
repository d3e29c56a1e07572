#pragma once
// How many times a variable was renamed in this process, by any space. A
// rename may give an expression the name it failed on, as an added variable
// may, so a failed expression compiles again after one.
unsigned rVariableRenameCount();
