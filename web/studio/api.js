// The studio server's API, as the page calls it.
import {$} from "./dom.js";

// The token this page was served with: the server answers its API only to the page.
const token = document.querySelector('meta[name="studio-token"]').content;

export function serverStopped() {
  $("stopped").hidden = false;
}

// A request to the server; a server that no longer answers is said so on the page.
export async function request(path, body, signal) {
  const options = body === undefined ? {headers: {"X-Studio-Token": token}} : {
    method: "POST",
    headers: {"Content-Type": "application/json", "X-Studio-Token": token},
    body: JSON.stringify(body),
  };
  try {
    return await fetch(path, {...options, signal});
  } catch (error) {
    if (error.name === "AbortError") throw error;
    serverStopped();
    throw new Error("the studio server does not answer");
  }
}

// A request answered with JSON; a refusal is thrown with the server's reason and status.
export async function api(path, body) {
  const response = await request(path, body);
  const answer = await response.json();
  if (!response.ok) {
    const error = new Error(answer.error || response.statusText);
    error.status = response.status;
    throw error;
  }
  return answer;
}
