// The programs' own texts as they must reach the wire, written out byte by
// byte: the code page 866 form (raw console output, unit 1 files) and the
// UTF-8 form (the console on a UTF-8 terminal). Written apart from the
// programs' literals on purpose: a wrong byte on either side fails a test.
#pragma once

#include <string>

namespace rtsup::test {

struct ProgramText {
  std::string cp866;
  std::string utf8;
};

// tabfun1
inline const ProgramText kTabfun1AskX{// ввести xn,xk,hx
                                      "\xa2\xa2\xa5\xe1\xe2\xa8 xn,xk,hx",
                                      "\xd0\xb2\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 xn,xk,hx"};
inline const ProgramText kTabfun1AskY{// ввести yn,yk,hy
                                      "\xa2\xa2\xa5\xe1\xe2\xa8 yn,yk,hy",
                                      "\xd0\xb2\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 yn,yk,hy"};

// tabfun2: the same prompts with a capital letter
inline const ProgramText kTabfun2AskX{// Ввести xn,xk,hx
                                      "\x82\xa2\xa5\xe1\xe2\xa8 xn,xk,hx",
                                      "\xd0\x92\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 xn,xk,hx"};
inline const ProgramText kTabfun2AskY{// Ввести yn,yk,hy
                                      "\x82\xa2\xa5\xe1\xe2\xa8 yn,yk,hy",
                                      "\xd0\x92\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 yn,yk,hy"};

// matrix4
inline const ProgramText kMatrix4Ask{// Ввести массив X(4,4)
                                     "\x82\xa2\xa5\xe1\xe2\xa8 \xac\xa0\xe1\xe1\xa8\xa2 X(4,4)",
                                     "\xd0\x92\xd0\xb2\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8 "
                                     "\xd0\xbc\xd0\xb0\xd1\x81\xd1\x81\xd0\xb8\xd0\xb2 X(4,4)"};
inline const ProgramText kMatrix4EchoTitle{
    // ВВеденый массив X(4,4)
    "\x82\x82\xa5\xa4\xa5\xad\xeb\xa9 \xac\xa0\xe1\xe1\xa8\xa2 X(4,4)",
    "\xd0\x92\xd0\x92\xd0\xb5\xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8b\xd0\xb9 "
    "\xd0\xbc\xd0\xb0\xd1\x81\xd1\x81\xd0\xb8\xd0\xb2 X(4,4)"};
inline const ProgramText kMatrix4FinalTitle{
    // Наденный массив X(4,4)
    "\x8d\xa0\xa4\xa5\xad\xad\xeb\xa9 \xac\xa0\xe1\xe1\xa8\xa2 X(4,4)",
    "\xd0\x9d\xd0\xb0\xd0\xb4\xd0\xb5\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9 "
    "\xd0\xbc\xd0\xb0\xd1\x81\xd1\x81\xd0\xb8\xd0\xb2 X(4,4)"};
inline const ProgramText kMatrix4Minimum{
    // минимум
    "\xac\xa8\xad\xa8\xac\xe3\xac", "\xd0\xbc\xd0\xb8\xd0\xbd\xd0\xb8\xd0\xbc\xd1\x83\xd0\xbc"};
inline const ProgramText kMatrix4Row{
    // строка
    "\xe1\xe2\xe0\xae\xaa\xa0", "\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xba\xd0\xb0"};
inline const ProgramText kMatrix4Column{
    // столбец
    "\xe1\xe2\xae\xab\xa1\xa5\xe6", "\xd1\x81\xd1\x82\xd0\xbe\xd0\xbb\xd0\xb1\xd0\xb5\xd1\x86"};
inline const ProgramText kMatrix4Product{// произведение
                                         "\xaf\xe0\xae\xa8\xa7\xa2\xa5\xa4\xa5\xad\xa8\xa5",
                                         "\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb8\xd0\xb7\xd0\xb2\xd0\xb5"
                                         "\xd0\xb4\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5"};

}  // namespace rtsup::test
