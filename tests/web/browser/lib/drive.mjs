// The user's side of a run, by keys or by mouse, at a 1024x768 page of device pixel ratio 1:
// where the windows' buttons are, as the headless backend lays them out (docs/intro.png).
export const screen = { width: 1024, height: 768 };
export const desktop = 0x008080;
export const introFrame = { x: 192, y: 114 };
// A frame: a 3-pixel border, then an 18-pixel title bar and one row above the client area. The
// page traces where client pixels were presented; the frame is around them.
export const frameOf = (client) => ({ x: client.x - 3, y: client.y - 22, width: client.width + 6, height: client.height + 25 });
export const introClient = { x: introFrame.x + 3, y: introFrame.y + 22, width: 337, height: 289 };
export const introCloseBox = { x: 522, y: 126 };
export const introTitle = { x: 300, y: 125 };
const startButton = { x: introClient.x + 168, y: introClient.y + 276 };
// The progress window covers the page without a frame; its quit button at 8,408, 121x25.
const quitButton = { x: 68, y: 420 };
// A notice's OK button is centred, its middle 26 pixels above the frame's bottom edge.
const noticeButton = (client) => ({ x: client.x + Math.floor(client.width / 2), y: client.y + client.height + 3 - 26 });

// The Swedish texts' beginnings, as the trace quotes them.
export const sitStill = /^notice open "NU KOMMER FOTOGRAFERINGEN/;
export const completed = /^notice open "FOTOGRAFERING SLUTFÖRD/;

export function user(run, by) {
  const { keyboard, mouse } = run.page;
  return {
    by,
    async start() {
      if (by === 'keys') {
        await keyboard.press('Tab');
        await keyboard.press('Enter');
      } else {
        await mouse.click(startButton.x, startButton.y);
      }
    },
    // The open notice's OK: Return, or a click on its button (box: its presented client area).
    async dismiss(box) {
      if (by === 'keys') await keyboard.press('Enter');
      else await mouse.click(noticeButton(box).x, noticeButton(box).y);
    },
    // The quit button has the focus on the progress window, so Space presses it.
    async quit() {
      if (by === 'keys') await keyboard.press('Space');
      else await mouse.click(quitButton.x, quitButton.y);
    },
  };
}
