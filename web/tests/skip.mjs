// A test that cannot run here says why and ends with 77, which CTest shows
// as a skip; where every test must run (CI sets RTSUP_NO_SKIPS) it fails.
export function skip(why) {
  console.log(why);
  process.exit(process.env.RTSUP_NO_SKIPS ? 1 : 77);
}
