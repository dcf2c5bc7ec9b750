// Starts `glimmerhost studio SCENE --port 0`; address resolves to the page's address once the
// server prints it. The screenshot and timing scripts use it through withStudio.
"use strict";
const {spawn} = require("child_process");

function startStudio(glimmerhost, scene) {
  const server = spawn(glimmerhost, ["studio", scene, "--port", "0"],
                       {stdio: ["ignore", "pipe", "inherit"]});
  const address = new Promise((resolve, reject) => {
    let said = "";
    server.stdout.on("data", (data) => {
      said += data;
      const match = said.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (match) resolve(match[0]);
    });
    server.on("exit", (code) => reject(new Error(`glimmerhost studio exited with ${code}`)));
  });
  return {server, address};
}

// Runs work(browser, address) with the studio serving scene and Debian's Chromium started
// headless (puppeteer-core on NODE_PATH); both are stopped afterwards.
async function withStudio(glimmerhost, scene, work) {
  const puppeteer = require("puppeteer-core");
  const {server, address: started} = startStudio(glimmerhost, scene);
  try {
    const address = await started;
    const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true,
                                            args: ["--no-sandbox", "--disable-gpu"]});
    try {
      return await work(browser, address);
    } finally {
      await browser.close();
    }
  } finally {
    server.kill("SIGTERM");
  }
}

module.exports = {startStudio, withStudio};
